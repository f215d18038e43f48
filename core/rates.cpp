#include "secular/core.h"
