#pragma once
// The host layouts reaching into the platform layer.
#include "common/bytes.h"
#include "platform/platform.h"
