#pragma once
// The job library's interfaces in one include: sections and their manager,
// job lists, the job-data handler, job objects and the named job data.

#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/named_type.h"
#include "motion/core/job/section_manager.h"
