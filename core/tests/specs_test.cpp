/*
 * Pins the built-in table of photo specs and papers: row order, millimetre values, lookup by id
 * and the paper each spec starts with. Positions count as much as contents, since the lookup test
 * compares addresses inside all_specs() and the paper test uses the enum value as an index. Most
 * sizes are compared as exact floats, so a product computed in another precision shows up.
 */
#include "tavimoro/specs.h"

#include <gtest/gtest.h>

#include <string>

namespace tavimoro {
namespace {

TEST(Specs, TableHoldsTheTenRowsInMenuOrder) {
  const char* ids[] = {"us-passport", "us-visa",     "ca-passport", "uk-passport", "eu-schengen",
                       "au-passport", "jp-passport", "cn-visa",     "id-35x45",    "id-2x2"};
  // ASSERT, because the loop below indexes ten rows and would read past the end of a shorter
  // table.
  ASSERT_EQ(all_specs().size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(all_specs()[i].id, ids[i]);
  EXPECT_EQ(default_spec().label, "U.S. passport (2 × 2 in)");
}

TEST(Specs, InchValuesAreSinglePrecisionProducts) {
  const PhotoSpec& us = default_spec();
  // 2 in × 25.4 = 50.8 mm; the largest head is 1 3/8 in, 1.375 × 25.4 = 34.925 mm.
  EXPECT_EQ(us.width_mm, 50.8f);
  EXPECT_EQ(us.head_max_mm, 34.925f);
  ASSERT_TRUE(us.eye_line_mm);
  // 1 1/8 in times 25.4 rounds to a float one step away from the literal 28.575f.
  EXPECT_EQ(us.eye_line_mm->min_mm, 1.125f * 25.4f);
  EXPECT_NEAR(us.eye_line_mm->min_mm, 28.575f, 1e-5f);
  EXPECT_EQ(us.eye_line_mm->max_mm, 34.925f);
  EXPECT_EQ(spec_by_id("us-visa")->online->max_bytes, 245'760u);
  EXPECT_EQ(spec_by_id("uk-passport")->online->max_px, 0u);
}

TEST(Specs, OnlyTheUsRowsCarryAnEyeLine) {
  for (const PhotoSpec& spec : all_specs()) {
    bool us = spec.id == "us-passport" || spec.id == "us-visa";
    EXPECT_EQ(spec.eye_line_mm.has_value(), us) << spec.id;
  }
}

TEST(Specs, LookupIsExact) {
  // Equal addresses show that the lookup hands out the table's own row, not a copy.
  EXPECT_EQ(spec_by_id("id-2x2"), &all_specs()[9]);
  EXPECT_EQ(spec_by_id("id-35x45"), &all_specs()[8]);
  // A prefix, another letter case, an empty id, a leading space and an unknown id: spec_by_id
  // gives null, resolve_spec the default row.
  for (const char* miss : {"id-2", "US-passport", "", " us-passport", "xx-none"}) {
    EXPECT_EQ(spec_by_id(miss), nullptr) << miss;
    EXPECT_EQ(&resolve_spec(std::string_view(miss)), &default_spec()) << miss;
  }
  EXPECT_EQ(&resolve_spec(std::nullopt), &default_spec());
  EXPECT_EQ(resolve_spec(std::string_view("cn-visa")).id, "cn-visa");
}

TEST(Specs, DefaultPaperFollowsTheCountry) {
  for (const char* id : {"us-passport", "us-visa", "ca-passport", "id-35x45", "id-2x2"})
    EXPECT_EQ(default_paper(*spec_by_id(id)), PaperSize::Photo4x6) << id;
  for (const char* id : {"uk-passport", "eu-schengen", "au-passport", "jp-passport", "cn-visa"})
    EXPECT_EQ(default_paper(*spec_by_id(id)), PaperSize::Photo10x15) << id;
}

TEST(Specs, RulesLinkIsAbsentForTheGenericRows) {
  for (const PhotoSpec& spec : all_specs()) {
    bool generic = spec.id.starts_with("id-");
    EXPECT_EQ(spec.rules_url.empty(), generic) << spec.id;
    EXPECT_EQ(spec.country.empty(), generic) << spec.id;
  }
}

TEST(Specs, PapersInIndexOrder) {
  ASSERT_EQ(all_papers().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(static_cast<std::size_t>(all_papers()[i].size), i);
  EXPECT_EQ(paper(PaperSize::Photo10x15).label, "10 × 15 cm");
  EXPECT_EQ(paper(PaperSize::Letter).width_mm, 215.9f);
}

}  // namespace
}  // namespace tavimoro
