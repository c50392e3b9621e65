#pragma once
#include "../../src/gpu_surface.hpp"
