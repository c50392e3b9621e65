#pragma once
// Everything an application needs of the guest framework.
#include "tavrin/file_picker.hpp"
#include "tavrin/gpu_surface.hpp"
#include "tavrin/ipc.hpp"
#include "tavrin/runtime.hpp"
#include "tavrin/storage.hpp"
