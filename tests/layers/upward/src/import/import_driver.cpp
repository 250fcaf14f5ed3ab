// Allowed: the import uses the channel and the reader.
#include "channel/channels.h"
#include "css/reader/reader.h"
#include "import_internal.h"
