#include "controls/Cmpt_common.h"
