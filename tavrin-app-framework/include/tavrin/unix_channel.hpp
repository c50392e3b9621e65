#pragma once
#include "../../src/unix_channel.hpp"
