#pragma once

// The text encodings are defined under the streams, in the foundation (see there).

#include "vcm/VCMEncoding.h"
