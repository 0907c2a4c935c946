// Fixture for the include check: the engine reaching up into the app frame must be refused.
#pragma once
#include "app/shell/frame/root_view.h"
