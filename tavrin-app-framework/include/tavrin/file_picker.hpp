#pragma once
#include "../../src/file_picker.hpp"
