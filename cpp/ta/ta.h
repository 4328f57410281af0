// The whole indicator library (see common.h for the calling convention).
#pragma once

#include "ta/cci.h"
#include "ta/common.h"
#include "ta/correlation.h"
#include "ta/deviation.h"
#include "ta/directional.h"
#include "ta/extremes.h"
#include "ta/mama.h"
#include "ta/momentum.h"
#include "ta/moving_average.h"
#include "ta/oscillator.h"
#include "ta/range.h"
#include "ta/regression.h"
#include "ta/sar.h"
#include "ta/stochastic.h"
#include "ta/volume.h"
