/*
 * Runs a whole gallery page template through the interpreter, the way the host does: a block of
 * generated variable assignments is put in front of the template text and both are passed to
 * RunTemplate as one string. Literal text is printed as it stands and the code between the markers
 * fills in the rest. One test compares the complete page, the other checks how the variable blocks
 * shift the line numbers in error messages.
 */
#include "ScriptFixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using GalleryTemplateTest = ScriptTest;

// What the gallery host puts in front of a template: the image lists as
// arrays, counts as numbers, texts as strings.
const char* const kVariables = "<?qxb\n"
                               "dim __image_name$(3)\n"
                               "__image_name$(1)=\"beach.jpg\"\n"
                               "__image_name$(2)=\"hills.jpg\"\n"
                               "__image_name$(3)=\"city.jpg\"\n"
                               "qxb?>\n"
                               "<?qxb\n"
                               "dim __image_title$(3)\n"
                               "__image_title$(1)=\"Beach\"\n"
                               "__image_title$(2)=\"\"\n"
                               "__image_title$(3)=\"City at night\"\n"
                               "qxb?>\n"
                               "<?qxb\n"
                               "dim __image_filesize(3)\n"
                               "__image_filesize(1)=120345\n"
                               "__image_filesize(2)=98000\n"
                               "__image_filesize(3)=900\n"
                               "qxb?>\n"
                               "<?qxb __image_count=3.000000 qxb?>\n"
                               "<?qxb __thumb_dir$=\"Thumbs/\" qxb?>\n"
                               "<?qxb __charset$=\"iso-8859-1\" qxb?>\n";

// All blocks form one program: the for loop opens in one block and its next stands in a later one,
// so the literal text between them is printed once per image. A print ending in a semicolon writes
// no line end, which keeps the values inside their attributes.
const char* const kTemplate =
    "<html>\n"
    "<head><meta charset=\"<?qxb print __charset$; qxb?>\"></head>\n"
    "<body>\n"
    "<?qxb\n"
    "sub title$(i)\n"
    "  local t$\n"
    "  t$ = __image_title$(i)\n"
    "  if t$ = \"\" then\n"
    "    t$ = left$(__image_name$(i), instr(__image_name$(i), \".\") - 1)\n"
    "  endif\n"
    "  return upper$(left$(t$, 1)) + mid$(t$, 2)\n"
    "end sub\n"
    "sub size$(bytes)\n"
    "  if bytes < 1024 return str$(bytes) + \" B\"\n"
    "  return str$(bytes / 1024, \"###.#\") + \" KB\"\n"
    "end sub\n"
    "total = 0\n"
    "for i = 1 to __image_count\n"
    "  total = total + __image_filesize(i)\n"
    "qxb?>\n"
    "<a href=\"<?qxb print __image_name$(i); qxb?>\"><img src=\"<?qxb print __thumb_dir$ + __image_name$(i); qxb?>\" "
    "alt=\"<?qxb print title$(i); qxb?>\"></a> <?qxb print size$(__image_filesize(i)) qxb?>\n"
    "<?qxb\n"
    "  if mod(i, 2) = 0 print \"<br>\"\n"
    "next i\n"
    "qxb?>\n"
    "<p><?qxb print __image_count; qxb?> images, <?qxb print str$(total, \"###,###\"); qxb?> bytes</p>\n"
    "##Output to file: second.html\n"
    "</body>\n"
    "</html>\n";

TEST_F(GalleryTemplateTest, TemplateProducesItsPage)
{
  std::string messages = RunTemplate(std::string(kVariables) + kTemplate);
  EXPECT_EQ(messages, "");
  EXPECT_EQ(parseResult, 0);
  EXPECT_EQ(exitCode, 0);
  // The empty second title falls back to the file name up to the dot, with its first letter
  // raised: hills.jpg gives "Hills". Sizes are divided by 1024 and fill the five places of the
  // picture, so 98000 becomes " 95.7" with a second blank before it, while 900 stays in bytes.
  EXPECT_EQ(output, "<html>\n"
                    "<head><meta charset=\"iso-8859-1\"></head>\n"
                    "<body>\n"
                    "<a href=\"beach.jpg\"><img src=\"Thumbs/beach.jpg\" alt=\"Beach\"></a> 117.5 KB\n"
                    "<a href=\"hills.jpg\"><img src=\"Thumbs/hills.jpg\" alt=\"Hills\"></a>  95.7 KB\n"
                    "<br>\n"
                    "<a href=\"city.jpg\"><img src=\"Thumbs/city.jpg\" alt=\"City at night\"></a> 900 B\n"
                    "<p>3 images, 219,245 bytes</p>\n"
                    "##Output to file: second.html\n"
                    "</body>\n"
                    "</html>\n");
}

TEST_F(GalleryTemplateTest, ErrorLinesCountTheVariableBlocks)
{
  // Three array blocks of 4 program lines and three one-line blocks come first.
  std::string messages = RunTemplate(std::string(kVariables) + "<?qxb\nx = 1\nnext\nqxb?>");
  EXPECT_THAT(messages, HasSubstr("line 17: parse error at \"next\""));
}

} // namespace
