/*
 * Checks OperationArgs, which reads typed arguments from an operation's JSON, and ResourceTable,
 * which numbers resources for the page. Each accessor returns a Result whose error names the
 * operation and the key, and says whether the argument is missing (absent, null, or arguments that
 * are not an object) or of the wrong type. The optional_ accessors give an empty optional for
 * absent or null but still refuse a wrong type. ResourceTable hands out ids from 1, never gives
 * one twice, and checks a resource's kind on get.
 */
#include "shell/operation_args.h"

#include <gtest/gtest.h>

#include "shell/resource_table.h"

namespace valmorin {
namespace {

TEST(OperationArgs, AMissingOrIllTypedArgumentNamesTheOperationAndTheKey) {
  // bytes takes a list of numbers 0 to 255 or a Base64 string; the test expects "AP8=" to read as
  // 0, 255 and refuses the unpadded "AP8" and a list holding 256.
  const nlohmann::json args = nlohmann::json::parse(R"({"text": "a", "number": 2.5, "flag": true,
      "count": 7, "negative": -1, "fraction": 1.5, "bytes": [0, 255], "bad_bytes": [256], "bytes64": "AP8=",
      "bad_bytes64": "AP8", "rids": [1, 2],
      "texts": ["x", "y"], "mixed": ["x", 1], "none": null})");
  // The name given here is the operation that every error text cites.
  const OperationArgs read("menu.insert", args);

  EXPECT_EQ(*read.text("text"), "a");
  EXPECT_EQ(*read.number("number"), 2.5);
  EXPECT_TRUE(*read.boolean("flag"));
  EXPECT_EQ(*read.count("count"), 7u);
  EXPECT_EQ(*read.bytes("bytes"), (std::vector<std::uint8_t>{0, 255}));
  EXPECT_EQ(*read.bytes("bytes64"), (std::vector<std::uint8_t>{0, 255}));
  EXPECT_EQ(*read.resources("rids"), (std::vector<ResourceId>{1, 2}));
  EXPECT_EQ(*read.texts("texts"), (std::vector<std::string>{"x", "y"}));
  // null reads as absent for an optional accessor, so the Result is ok and holds no value.
  EXPECT_FALSE(read.optional_text("none")->has_value());
  EXPECT_FALSE(read.optional_resource("absent")->has_value());
  // An optional accessor wraps a present value twice, first in the Result and then in the
  // optional, hence the double dereference.
  EXPECT_EQ(**read.optional_boolean("flag"), true);

  struct Case {
    Result<void> outcome;
    const char* text;
  };
  // Folds a Result of any type into Result<void>, keeping only its error, so accessors of
  // different types fit one table.
  auto error_of = [](const auto& result) -> Result<void> {
    if (result) return {};
    return fail(result.error());
  };
  // A null value is reported as missing, not as mistyped. count refuses both -1 and 1.5, and
  // resource refuses a fraction, while optional_text refuses a boolean that is present.
  const Case cases[] = {
      {error_of(read.text("absent")), "Opération menu.insert : argument « absent » manquant"},
      {error_of(read.text("none")), "Opération menu.insert : argument « none » manquant"},
      {error_of(read.text("number")), "Opération menu.insert : argument « number » invalide (texte attendu)"},
      {error_of(read.number("text")), "Opération menu.insert : argument « text » invalide (nombre attendu)"},
      {error_of(read.count("negative")),
       "Opération menu.insert : argument « negative » invalide (entier positif attendu)"},
      {error_of(read.count("fraction")),
       "Opération menu.insert : argument « fraction » invalide (entier positif attendu)"},
      {error_of(read.boolean("count")), "Opération menu.insert : argument « count » invalide (booléen attendu)"},
      {error_of(read.bytes("bad_bytes")),
       "Opération menu.insert : argument « bad_bytes » invalide (liste d’octets attendu)"},
      {error_of(read.bytes("bad_bytes64")),
       "Opération menu.insert : argument « bad_bytes64 » invalide (liste d’octets attendu)"},
      {error_of(read.texts("mixed")),
       "Opération menu.insert : argument « mixed » invalide (liste de textes attendu)"},
      {error_of(read.resource("fraction")),
       "Opération menu.insert : argument « fraction » invalide (identifiant de ressource attendu)"},
      {error_of(read.optional_text("flag")), "Opération menu.insert : argument « flag » invalide (texte attendu)"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.outcome.ok()) << c.text;
    EXPECT_EQ(c.outcome.error(), c.text);
  }
}

TEST(OperationArgs, APathHoldingANulCharacterIsRefusedWhereverItSits) {
  nlohmann::json args = {{"plain", "/tmp/a.png"}, {"none", nullptr}};
  // Each string is built with an explicit length, since the literal alone would stop at its first
  // \0. The nul sits in the middle, alone, and last.
  for (const std::string& nul : {std::string("/tmp/a.png\0/etc/passwd", 22), std::string("\0", 1),
                                 std::string("a\0", 2)}) {
    args["nul"] = nul;
    // One bad entry in a list refuses the whole list.
    args["list"] = {"/tmp", nul};
    const OperationArgs read("image.from_path", args);
    EXPECT_EQ(read.path("nul").error(),
              "Opération image.from_path : argument « nul » invalide (chemin sans caractère nul attendu)");
    EXPECT_EQ(read.optional_path("nul").error(),
              "Opération image.from_path : argument « nul » invalide (chemin sans caractère nul attendu)");
    EXPECT_EQ(read.paths("list").error(),
              "Opération image.from_path : argument « list » invalide (liste de chemins sans caractère nul attendu)");
  }
  // After the loop, args still holds the last nul values, which the plain and none keys do not
  // touch.
  const OperationArgs read("image.from_path", args);
  EXPECT_EQ(*read.path("plain"), "/tmp/a.png");
  EXPECT_EQ(**read.optional_path("plain"), "/tmp/a.png");
  EXPECT_FALSE(read.optional_path("none")->has_value());
  args["list"] = {"/tmp", "a"};
  EXPECT_EQ(*OperationArgs("path.join", args).paths("list"), (std::vector<std::string>{"/tmp", "a"}));
  EXPECT_EQ(read.path("absent").error(), "Opération image.from_path : argument « absent » manquant");
}

TEST(OperationArgs, ArgumentsThatAreNotAnObjectAreAllMissing) {
  // An array in place of an object makes every key read as missing, and value gives null rather
  // than an error.
  const nlohmann::json args = nlohmann::json::array({1, 2});
  const OperationArgs read("path.join", args);
  EXPECT_EQ(read.texts("paths").error(), "Opération path.join : argument « paths » manquant");
  EXPECT_TRUE(read.value("paths").is_null());
}

// Two resource kinds whose kind_name supplies the phrase used in a wrong-kind error.
struct Picture final : Resource {
  const char* kind_name() const override { return "une image"; }
};
struct Menu final : Resource {
  const char* kind_name() const override { return "un menu"; }
};

TEST(ResourceTable, GivesEachResourceANewNumberAndChecksItsKind) {
  ResourceTable table;
  auto picture = std::make_shared<Picture>();
  const ResourceId first = table.add(picture);
  const ResourceId second = table.add(std::make_shared<Menu>());
  // Ids start at 1 and grow by one per add.
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  // get<Picture> gives back a pointer to the very object added.
  EXPECT_EQ(table.get<Picture>(first)->get(), picture.get());
  // A known id holding another kind is refused with that kind's name; an unknown id gets its own
  // text.
  EXPECT_EQ(table.get<Picture>(second).error(), "La ressource 2 est un menu, pas ce que l’opération attend");
  EXPECT_EQ(table.get<Menu>(9).error(), "Ressource inconnue : 9");
  // id_of finds the id from the raw pointer.
  EXPECT_EQ(table.id_of(picture.get()), first);
}

TEST(ResourceTable, AReleasedNumberIsGoneAndNeverGivenAgain) {
  ResourceTable table;
  auto picture = std::make_shared<Picture>();
  const ResourceId id = table.add(picture);
  ASSERT_TRUE(table.release(id).ok());
  EXPECT_EQ(table.get<Picture>(id).error(), "Ressource inconnue : 1");
  // Releasing the same id twice is an error, not a no-op.
  EXPECT_EQ(table.release(id).error(), "Ressource inconnue : 1");
  EXPECT_EQ(picture.use_count(), 1);  // the page's hold is gone; the owner's remains
  // The next add gets 2, never the released 1, and the table then holds only that one.
  EXPECT_EQ(table.add(std::make_shared<Menu>()), 2u);
  EXPECT_EQ(table.size(), 1u);
}

}  // namespace
}  // namespace valmorin
