/*
 * Takes one photo from its bytes to its written files and records the result in a PhotoReport.
 * process reads and decodes, places the head marks, renders for the checks, then encodes and
 * writes the planned outputs in parallel. process_photo gives it a Workers and turns standard
 * exceptions into failed reports, since the batch hook that calls it must not throw. The checks'
 * render is shared unchanged by the sheets, while an online output uses up its own copy. RunStatus
 * folds the finished reports into the exit status.
 */
#include "pipeline.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <span>
#include <system_error>
#include <exception>
#include <expected>
#include <new>
#include <optional>
#include <utility>
#include <variant>

#include "tavimoro/durable_write.h"
#include "outputs.h"
#include "photo_input.h"
#include "tavimoro/checks.h"
#include "tavimoro/face.h"
#include "tavimoro/geom.h"
#include "tavimoro/online.h"
#include "tavimoro/refine.h"
#include "tavimoro/photo_load.h"
#include "i18n/photo_messages.h"
#include "i18n/translations.h"
#include "tavimoro/sheet.h"

namespace tavimoro::cli {
namespace {

// Builds on a fresh report, so marks, faces or sizes that process had already filled in are not
// carried into a failure.
PhotoReport failed(std::string_view photo, std::string_view error, std::string log) {
  PhotoReport report;
  report.file = std::string(photo);
  report.error = std::string(error);
  report.log = std::move(log);
  return report;
}

struct Encoded {
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// `checked` is the photo checks' render; the sheet is made at the same resolution, so it takes that one.
static_assert(CHECK_DPI == SHEET_DPI);

// The online photo rendered at its resolution, or why it could not be.
using OnlineRender = std::expected<FinishedPhoto, std::string>;

// Running out of memory becomes an error value here, so only the online outputs fail and the
// sheets can still be written. Let through, the exception would reach process_photo and fail the
// whole photo.
OnlineRender render_online(const RgbImage& image, const PhotoSpec& spec, HeadMarks marks, Workers& workers) {
  try {
    return render_finished(image, spec, marks, online_dpi(spec), workers);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory for the online photo"));
  }
}

// An online output moves the render out of online_photo, so the same object must not be passed for
// two of them. Sheets only read checked and never touch online_photo, which lets several threads
// share both.
std::expected<Encoded, std::string> encode_output(const Options& options, OnlineRender& online_photo,
                                                  const FinishedPhoto& checked, OutputKind kind) {
  const PhotoSpec& spec = *options.spec;
  if (kind == OutputKind::Online) {
    if (!online_photo) return std::unexpected(online_photo.error());
    auto online = export_online_jpeg(std::move(*online_photo), spec);
    if (!online) return std::unexpected(std::move(online.error()));
    return Encoded{std::move(online->bytes), online->photo.image.width, online->photo.image.height};
  }
  // Relies on every kind other than Online having a sheet format, as the optional is dereferenced
  // unchecked.
  const SheetFormat format = *output_format(kind).sheet;
  // Computed from the same spec, paper and copies that export_sheet gets, and used only to report
  // the page's size in pixels.
  const SheetLayout layout = layout_sheet(spec, options.paper, options.copies);
  auto sheet = export_sheet(checked, spec, options.paper, options.copies, format, tr(options.lang, TextKey::RulerHint));
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  return Encoded{std::move(*sheet), mm_to_px(layout.page_width_mm, SHEET_DPI),
                 mm_to_px(layout.page_height_mm, SHEET_DPI)};
}

// The whole file, binary, to standard output; nothing else is written there in such a run.
std::expected<void, std::string> write_stdout(std::span<const std::uint8_t> bytes) {
  // write goes around stdio's buffer, so text still waiting there has to leave first or it would
  // come out after the image bytes.
  std::fflush(stdout);
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()).message());
    }
    // write may take only part of the data: if 64 of 100 bytes went out, the next turn offers the
    // remaining 36. After EINTR the span is unchanged and is offered again whole.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

// Failures are returned in the report, not thrown, so one output that cannot be encoded or written
// does not stop the others. The path is set first so that a failed report still names its file;
// the size fields are filled only after the write succeeded.
OutputReport write_output(const Options& options, OnlineRender& online_photo, const FinishedPhoto& checked,
                          const PlannedOutput& planned) {
  OutputReport report;
  report.path = planned.path.string();
  auto encoded = encode_output(options, online_photo, checked, planned.kind);
  if (!encoded) {
    report.error = std::move(encoded.error());
    return report;
  }
  if (auto written =
          planned.path == STDOUT_FILE ? write_stdout(encoded->bytes) : write_file_durably(planned.path, encoded->bytes);
      !written) {
    report.error = written.error();
    return report;
  }
  report.bytes = encoded->bytes.size();
  report.width = encoded->width;
  report.height = encoded->height;
  return report;
}

PhotoReport process(const Options& options, std::string_view photo, const PhotoPlan& plan, MemoryBudget& budget,
                    Workers& workers) {
  const Lang lang = options.lang;
  std::optional<LoadedPhoto> loaded;
  // Declared outside the block so that the reservation covers rendering and writing as well as
  // decoding. Early returns and exceptions give it back through the destructor.
  MemoryBudget::Lease room;
  {
    // The file's bytes are let go as soon as the photo is decoded.
    const auto bytes = read_photo(photo);
    if (!bytes) {
      const ReadError& error = bytes.error();
      return failed(photo, photo_read_message(lang, error.kind, error.os_text), error.log);
    }
    // The header tells the size before anything is decoded; the photo waits for room for it.
    if (const auto needs = peek_load_memory(*bytes)) room = budget.reserve(*needs);
    // If the header gave no memory figure, nothing was reserved and no wait took place; load_photo
    // then decides whether the bytes are a photo.
    auto result = load_photo(*bytes, workers);
    if (!result) {
      return failed(photo, photo_load_message(lang, result.error()), result.error().text());
    }
    loaded = std::move(*result);
  }
  const RgbImage& image = loaded->image;
  const std::vector<FaceBox> faces = find_faces(image, workers, loaded->face_gray);
  const FaceResult face = marks_for_faces(faces, image.width, image.height);
  const RefinedMarks found =
      options.handles == HandleRule::Refined ? refined_marks_for_faces(image, faces) : RefinedMarks{face.marks};
  // Marks from the command line win over the found ones, after being normalized to this image's
  // size. Detection runs even then, because the report carries the automatic marks and the face
  // count too.
  const HeadMarks marks = options.marks ? normalize_marks(*options.marks, image.width, image.height) : found.marks;
  const float tilt = tilt_degrees(marks);

  PhotoReport report;
  report.file = std::string(photo);
  report.opened = true;
  report.numbered_after = plan.numbered_after;
  report.width = image.width;
  report.height = image.height;
  report.capture_date = loaded->capture_date;
  report.faces = face.face_count;
  report.marks = marks;
  report.given_marks = options.marks;
  report.auto_marks = found.marks;
  report.auto_top_rule = found.top;
  report.auto_chin_rule = found.chin;
  report.tilt = tilt;
  report.spec = std::string(options.spec->id);

  // This render serves both the checks and the sheets. If it fails, the report filled in above is
  // dropped and no output is attempted.
  auto finished = render_finished(image, *options.spec, marks, CHECK_DPI, workers);
  if (!finished) return failed(photo, tr(lang, TextKey::NotAPhoto), finished.error());
  const CheckInput input{face.face_count, *options.spec, *finished, loaded->capture_date,
                         options.today,   tilt,          CHECK_DPI};
  for (const CheckFinding& finding : shown_findings(run_checks(input), face.face_count)) {
    report.findings.push_back({std::string(finding_kind_name(finding.kind)),
                               std::string(severity_name(finding.severity)),
                               std::string(tr(lang, finding_message(finding.kind)))});
  }

  // The online photo is rendered on every thread; then each output is encoded and written on a
  // thread of its own, side by side. Each online output takes a render of its own.
  std::vector<OnlineRender> online_photos;
  // Maps an output's index to its slot in online_photos. For online, sheet, online it holds 0, 0,
  // 1; a sheet's 0 is only a filler that the lambda below does not use.
  std::vector<std::size_t> online_of(plan.outputs.size(), 0);
  for (std::size_t i = 0; i < plan.outputs.size(); ++i) {
    if (plan.outputs[i].kind != OutputKind::Online) continue;
    online_of[i] = online_photos.size();
    // Only the first online output is rendered; later ones copy that result, including its error
    // if it failed. The conditional yields a separate copy, so growth of the vector during
    // push_back cannot disturb it.
    online_photos.push_back(online_photos.empty() ? render_online(image, *options.spec, marks, workers)
                                                  : online_photos.front());
  }
  OnlineRender no_online = std::unexpected(std::string());
  // Sized before the threads start, so each one fills its own element and the vector never
  // reallocates under them.
  report.outputs.resize(plan.outputs.size());
  // At most one output goes to standard output (the arguments see to that), so none interleave.
  workers.run(plan.outputs.size(), [&](std::size_t i, unsigned) {
    OnlineRender& online = plan.outputs[i].kind == OutputKind::Online ? online_photos[online_of[i]] : no_online;
    report.outputs[i] = write_output(options, online, *finished, plan.outputs[i]);
  });
  for (std::size_t i = 0; i < report.outputs.size(); ++i) {
    const OutputReport& output = report.outputs[i];
    // Only the first failure in plan order sets the photo's own error and log, whichever thread
    // failed first; the others stay in their output's report.
    if (output.error && report.error.empty()) {
      // Another folder is no help when it is standard output that failed, a closed pipe most often.
      const bool to_stdout = plan.outputs[i].path == STDOUT_FILE;
      report.error = std::string(tr(lang, to_stdout ? TextKey::CliStdoutFailed : TextKey::SaveFailed));
      report.log = "could not write " + output.path + ": " + *output.error;
    }
  }
  return report;
}

}  // namespace

// Splits the jobs among the photos that can run at once. With 8 jobs, 3 photos get 2 threads each
// and 20 photos get 1 each, while a single photo gets all 8. The lower bounds keep zero photos
// from dividing by zero and zero jobs from giving no thread.
unsigned threads_per_photo(const Options& options) {
  const std::size_t side_by_side = std::clamp<std::size_t>(options.photos.size(), 1, std::max(options.jobs, 1u));
  return std::max(1u, static_cast<unsigned>(options.jobs / side_by_side));
}

PhotoReport process_photo(const Options& options, std::string_view photo, const PhotoPlan& plan, MemoryBudget& budget) {
  try {
    // Created inside the try, so a standard exception while setting up the threads also ends as a
    // failed report.
    Workers workers(threads_per_photo(options));
    return process(options, photo, plan, budget, workers);
  } catch (const std::bad_alloc&) {
    return failed(photo, tr(options.lang, TextKey::NotAPhoto), "out of memory");
  } catch (const std::exception& error) {
    return failed(photo, tr(options.lang, TextKey::NotAPhoto), error.what());
  }
}

// Takes no lock: the batch calls emit, and so this, for one report at a time. Flags are only ever
// set, so the order of the reports does not matter.
void RunStatus::add(const PhotoReport& report) {
  if (!report.opened) open_failed_ = true;
  for (const OutputReport& output : report.outputs) {
    if (output.error) write_failed_ = true;
  }
  if (report.opened && needs_attention(report)) attention_ = true;
}

// The order is the precedence: a run with one unreadable photo and one failed write returns 3, not
// 1. Attention is reported only when nothing failed to open or write.
int RunStatus::code() const {
  if (write_failed_) return 3;
  if (open_failed_) return 1;
  if (attention_) return 4;
  return 0;
}

// No detected face counts only if the user gave no marks, since given marks replace the automatic
// ones.
bool needs_attention(const PhotoReport& report) {
  if (report.faces == 0 && !report.given_marks) return true;
  for (const FindingReport& finding : report.findings) {
    // The report keeps the severity as text, so both sides must come from severity_name. Findings
    // of any other severity leave the exit status alone.
    if (finding.severity == severity_name(Severity::Problem)) return true;
  }
  return false;
}

}  // namespace tavimoro::cli
