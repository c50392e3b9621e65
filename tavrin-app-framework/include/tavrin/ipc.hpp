#pragma once
#include "../../src/ipc.hpp"
