#include "model_fixtures.h"
