// A channel that reaches up into the import.
#include "channel/channels.h"
#include "import/import_driver.h"
