// Fixture for the include check: a feature including the frame must be refused.
#include "app/shell/frame/zelvo_vpn_app.h"
