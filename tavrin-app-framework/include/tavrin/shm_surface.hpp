#pragma once
#include "../../src/shm_surface.hpp"
