#pragma once
// One photo through the whole pipeline: read, decode, find the face, check, export, write.
#include <string_view>

#include "args.h"
#include "batch.h"
#include "outputs.h"
#include "report.h"

namespace tavimoro::cli {

// Never throws: every failure ends up in the report. The photo's own work runs on its share of the
// --jobs threads, so all the photos of a batch together never use more.
// The photo waits for room in the budget before it is decoded and holds it until its report is done.
PhotoReport process_photo(const Options& options, std::string_view photo, const PhotoPlan& plan, MemoryBudget& budget);

// That share: all of --jobs for one photo, less as more photos run side by side, at least 1.
unsigned threads_per_photo(const Options& options);

// Written, but not a photo to hand in as it is: a finding says Problem, or no face was found and the
// handles were placed by guess rather than given.
bool needs_attention(const PhotoReport& report);

// The exit status of a run, gathered report by report.
class RunStatus {
 public:
  void add(const PhotoReport& report);
  // 0 all written and fit to hand in; 1 a photo could not be opened; 3 an output could not be
  // written, which wins over 1 since a file that was asked for is missing; 4 all written, but a photo
  // needs attention (needs_attention), which both others win over.
  int code() const;

 private:
  bool open_failed_ = false;
  bool write_failed_ = false;
  bool attention_ = false;
};

}  // namespace tavimoro::cli
