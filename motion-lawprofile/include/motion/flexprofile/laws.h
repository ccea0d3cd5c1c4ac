#pragma once
// Every motion law of the library (except the table laws).
#include "motion/flexprofile/law.h"
#include "motion/flexprofile/law_cam.h"
#include "motion/flexprofile/law_dwell.h"
#include "motion/flexprofile/law_interpolator.h"
#include "motion/flexprofile/law_poly.h"
#include "motion/flexprofile/law_reversal.h"
#include "motion/flexprofile/law_sine.h"
#include "motion/flexprofile/law_var.h"
#include "motion/flexprofile/missing_values.h"
#include "motion/flexprofile/pegasus.h"
#include "motion/flexprofile/poly_solve.h"
#include "motion/flexprofile/law_table.h"
