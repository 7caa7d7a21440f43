/*
 * Turns a byte buffer into a Model in two steps. Parser walks the fields in file order through
 * Reader, a cursor over little-endian 32-bit values, and builds a generic tree of hierarchies,
 * groups and stages. Then assemble checks that tree for the accepted shape and moves its vectors
 * into the Model. Nothing but the counts tells where a list ends, so the order of the reads is the
 * format itself. The first problem leaves its message in error, and the false result is passed
 * straight up.
 */
#include "face/model.h"

#include <bit>
#include <string_view>
#include <variant>

namespace tavimoro::face {
namespace {

// Tag values as stored in the file; stage() compares them itself, so they are independent of the
// order of alternatives in Stage.
enum StageKind : std::int32_t { LAB = 0, MLP = 1 };

// LAB codes reach 255, so each base classifier needs a table of exactly 256 weights.
constexpr std::int32_t LAB_BINS = LAB_CODES - 1;
// A 9 x 9 code block at this offset still ends inside the 40 x 40 window.
constexpr std::int32_t LAB_MAX_OFFSET = WINDOW_SIDE - 9;

// Borrows the bytes, which must outlive it. A failed read leaves offset_ unmoved, and offset_
// never passes the end, so remaining() cannot wrap around.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return bytes_.size() - offset_; }
  // Whether n more 32-bit fields are there; n comes from the file, so it may be absurd.
  bool has_fields(std::uint64_t n) const { return n <= remaining() / 4; }

  bool read(std::int32_t& value) {
    std::uint32_t raw = 0;
    if (!read_raw(raw)) return false;
    value = static_cast<std::int32_t>(raw);
    return true;
  }
  bool read(float& value) {
    std::uint32_t raw = 0;
    if (!read_raw(raw)) return false;
    value = std::bit_cast<float>(raw);
    return true;
  }
  // Checks the whole length before resizing, so an absurd n cannot cause a huge allocation and the
  // element reads that follow cannot fail.
  template <class T>
  bool read(std::vector<T>& values, std::uint64_t n) {
    if (!has_fields(n)) return false;
    values.resize(static_cast<std::size_t>(n));
    for (T& value : values) read(value);
    return true;
  }

 private:
  bool read_raw(std::uint32_t& raw) {
    if (remaining() < 4) return false;
    const std::uint8_t* p = bytes_.data() + offset_;
    // Built from single bytes, so neither host byte order nor alignment matters: 01 02 00 00 gives
    // 1 + 2 * 256 = 513.
    raw = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    offset_ += 4;
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

std::string str(std::int64_t v) { return std::to_string(v); }

using Stage = std::variant<LabStage, MlpStage>;

struct Group {
  std::vector<Stage> stages;
  std::vector<std::int32_t> sources;  // empty when the file stores a count of zero or less
};

using Hierarchy = std::vector<Group>;

struct Parser {
  Reader in;
  std::string error;

  // Returns false so that callers can record and report a failure in one statement. For a bad
  // value the offset is just past what was last read, not at the value's start.
  bool fail(std::string_view what) {
    error = "face model: " + std::string(what) + " at byte " + std::to_string(in.offset());
    return false;
  }
  bool truncated() { return fail("truncated"); }

  // On success value is at least 1, which is why callers cast it to unsigned without another
  // check.
  bool count(std::int32_t& value, std::string_view what) {
    if (!in.read(value)) return truncated();
    if (value <= 0) return fail(std::string(what) + " is " + str(value));
    return true;
  }

  bool lab(LabStage& stage) {
    std::int32_t n_base = 0, n_bin = 0;
    if (!count(n_base, "LAB base count") || !count(n_bin, "LAB bin count")) return false;
    if (n_bin != LAB_BINS) return fail("LAB bin count is " + str(n_bin));
    // With whole groups only, no classifier is left over after the last rejection test.
    if (n_base % LAB_GROUP != 0)
      return fail("LAB base count " + str(n_base) + " is not a multiple of " + str(LAB_GROUP));
    const auto n = static_cast<std::uint64_t>(n_base);
    // Covers both offsets of every classifier at once, before the resizes, so the reads in the
    // loop cannot fail and their results are not tested.
    if (!in.has_fields(n * 2)) return truncated();
    stage.offset_x.resize(n);
    stage.offset_y.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      in.read(stage.offset_x[i]);
      in.read(stage.offset_y[i]);
      if (stage.offset_x[i] < 0 || stage.offset_x[i] > LAB_MAX_OFFSET || stage.offset_y[i] < 0 ||
          stage.offset_y[i] > LAB_MAX_OFFSET)
        return fail("LAB offset (" + str(stage.offset_x[i]) + ", " + str(stage.offset_y[i]) + ") outside the window");
    }
    if (!in.read(stage.thresholds, n)) return truncated();
    // The file stores 255 as the bin count but 256 weights per classifier, so 10 classifiers bring
    // 2560 weights.
    if (!in.read(stage.weights, n * (static_cast<std::uint64_t>(n_bin) + 1))) return truncated();
    return true;
  }

  bool mlp(MlpStage& stage) {
    std::int32_t n_layers = 0, n_feat = 0;
    if (!count(n_layers, "MLP layer count")) return false;
    // The layer count includes the input layer: a stored 3 means two weight layers, and 1 would
    // mean none.
    if (n_layers < 2) return fail("MLP without a weight layer");
    if (!count(n_feat, "MLP feature count")) return false;
    if (!in.read(stage.patches, static_cast<std::uint64_t>(n_feat))) return truncated();
    for (std::int32_t& id : stage.patches) {
      if (id < 1 || id > PATCH_COUNT) return fail("MLP feature id " + str(id) + " outside 1.." + str(PATCH_COUNT));
      // Ids are 1-based in the file and become table rows here, so 56 turns into row 55.
      id -= 1;
    }
    std::int32_t input_dim = 0;
    if (!in.read(stage.accept_threshold)) return truncated();
    if (!count(input_dim, "MLP input size")) return false;
    // Each patch supplies 32 values, so 3 patches need an input size of 96. The product is formed
    // in 64 bits because it may not fit in 32.
    if (static_cast<std::int64_t>(input_dim) != std::int64_t{PATCH_VALUES} * n_feat)
      return fail("MLP input size " + str(input_dim) + " does not match " + str(n_feat) + " features");
    std::int32_t inputs = input_dim;
    // Only output sizes are stored; each becomes the input size of the next layer, so neighbouring
    // layers always fit together.
    for (std::int32_t k = 1; k < n_layers; ++k) {
      MlpLayer layer;
      layer.inputs = inputs;
      if (!count(layer.outputs, "MLP layer size")) return false;
      const auto size = static_cast<std::uint64_t>(layer.outputs) * static_cast<std::uint64_t>(layer.inputs);
      if (!in.read(layer.weights, size)) return truncated();
      if (!in.read(layer.bias, static_cast<std::uint64_t>(layer.outputs))) return truncated();
      inputs = layer.outputs;
      stage.layers.push_back(std::move(layer));
    }
    // run_mlp copies exactly MLP_OUTPUTS values out of the last layer's buffer, so a smaller layer
    // would make it read past the end.
    if (inputs != MLP_OUTPUTS) return fail("MLP output size " + str(inputs) + " instead of " + str(MLP_OUTPUTS));
    return true;
  }

  bool stage(Stage& stage) {
    std::int32_t kind = 0;
    if (!in.read(kind)) return truncated();
    // emplace replaces the empty LabStage that a new variant starts with and returns a reference
    // for the parser to fill.
    if (kind == LAB) return lab(stage.emplace<LabStage>());
    if (kind == MLP) return mlp(stage.emplace<MlpStage>());
    return fail("unknown stage kind " + str(kind));
  }

  bool group(Group& group) {
    std::int32_t n_stages = 0;
    if (!count(n_stages, "stage count")) return false;
    // Every stage takes at least three fields, which bounds the loop by the file size too.
    for (std::int32_t k = 0; k < n_stages; ++k) {
      if (!stage(group.stages.emplace_back())) return false;
    }
    std::int32_t n_sources = 0;
    if (!in.read(n_sources)) return truncated();
    // Zero or less leaves sources empty and is no error yet; assemble decides by hierarchy whether
    // an empty list is allowed.
    if (n_sources > 0 && !in.read(group.sources, static_cast<std::uint64_t>(n_sources))) return truncated();
    return true;
  }

  bool file(std::vector<Hierarchy>& hierarchies) {
    std::int32_t n_hierarchies = 0;
    if (!count(n_hierarchies, "hierarchy count")) return false;
    for (std::int32_t h = 0; h < n_hierarchies; ++h) {
      std::int32_t n_groups = 0;
      if (!count(n_groups, "group count")) return false;
      Hierarchy& hierarchy = hierarchies.emplace_back();
      for (std::int32_t g = 0; g < n_groups; ++g) {
        if (!group(hierarchy.emplace_back())) return false;
      }
    }
    // The last group has to end exactly at the end of the buffer, so leftover bytes refuse a model
    // whose fields all parsed.
    if (in.remaining() != 0) return fail(std::to_string(in.remaining()) + " bytes after the last field");
    return true;
  }
};

// The detector runs one shape only: LAB views first, then one MLP group per hierarchy. Other
// shapes would have later groups read lists that earlier groups of the same hierarchy rewrote.
std::expected<Model, std::string> assemble(std::vector<Hierarchy> hierarchies) {
  auto refuse = [](const std::string& why) { return std::unexpected("face model: " + why); };
  if (hierarchies.size() < 2) return refuse("fewer than two hierarchies");
  Model model;
  for (Group& group : hierarchies[0]) {
    if (group.stages.size() != 1 || !std::holds_alternative<LabStage>(group.stages[0]))
      return refuse("a first-hierarchy group is not one LAB stage");
    if (!group.sources.empty()) return refuse("a first-hierarchy group names window sources");
    model.views.push_back(std::move(std::get<LabStage>(group.stages[0])));
  }
  // How many lists the hierarchy before offers, and so the bound for source indices. With 3 views,
  // hierarchy 1 may name 0 to 2; from hierarchy 2 on only 0 is valid, as each funnel hierarchy has
  // one group.
  std::size_t previous = hierarchies[0].size();
  for (std::size_t h = 1; h < hierarchies.size(); ++h) {
    if (hierarchies[h].size() != 1)
      return refuse("hierarchy " + std::to_string(h) + " has " + std::to_string(hierarchies[h].size()) + " groups");
    Group& group = hierarchies[h][0];
    if (group.sources.empty()) return refuse("hierarchy " + std::to_string(h) + " has no window sources");
    for (std::int32_t source : group.sources) {
      if (source < 0 || static_cast<std::size_t>(source) >= previous)
        return refuse("hierarchy " + std::to_string(h) + " names window source " + str(source));
    }
    MlpGroup& mlp = model.funnel.emplace_back();
    mlp.sources = std::move(group.sources);
    for (Stage& stage : group.stages) {
      if (!std::holds_alternative<MlpStage>(stage))
        return refuse("hierarchy " + std::to_string(h) + " holds a LAB stage");
      mlp.stages.push_back(std::move(std::get<MlpStage>(stage)));
    }
    previous = 1;
  }
  return model;
}

}  // namespace

std::expected<Model, std::string> read_model(std::span<const std::uint8_t> bytes) {
  Parser parser{Reader(bytes), {}};
  std::vector<Hierarchy> hierarchies;
  if (!parser.file(hierarchies)) return std::unexpected(std::move(parser.error));
  return assemble(std::move(hierarchies));
}

}  // namespace tavimoro::face
