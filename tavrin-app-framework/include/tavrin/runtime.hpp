#pragma once
#include "../../src/runtime.hpp"
