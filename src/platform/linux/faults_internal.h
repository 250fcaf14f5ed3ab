#pragma once
#include "platform/native_host.h"

namespace cssfilter::platform::detail {

enum class FaultKind { None, Fail, ShortWrite };

// Counts one call of `point` on this thread and tells whether an armed fault fires on it.
FaultKind countCall(FaultPoint point);

}  // namespace cssfilter::platform::detail
