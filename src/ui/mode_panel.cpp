#include "mode_panel.h"
