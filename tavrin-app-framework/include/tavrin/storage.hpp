#pragma once
#include "../../src/storage.hpp"
