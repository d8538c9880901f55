// The gallery project the XML benchmarks read: written as the program writes
// it, with each image carrying what a richer project would (caption, camera
// data and keywords), about 500 bytes of indented XML per image.
#pragma once

#include "xml/XmlParser.h"
#include "xml/XmlWriter.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace benchproject {

using namespace vell::ext::xml;

// Options of the project reader: every option but the trimming of texts.
constexpr std::uint32_t kProjectOptions = kXmlAllOptions & ~kXmlTrimCharacterData;

// Appends an element under the parent and, when text is given, puts it in a character data child;
// a null text adds no child. The new node is returned, so a caller can nest further elements in it
// or chain an attribute onto it.
inline XmlNode Element(XmlNode parent, const char* name, const char* text = nullptr)
{
  XmlNode node = parent.appendChild(kXmlElement);
  node.setName(name);
  if (text)
    node.appendChild(kXmlCharacterData).setValue(text);
  return node;
}

// A project of `images` file elements below FileList.
inline std::string MakeProject(int images)
{
  XmlParser parser(kXmlAllOptions, 1, 4);
  parser.create();
  XmlNode document = parser.document();
  document.appendChild(kXmlComment).setValue("Quillix Gallery Project File Definition");
  XmlNode declaration = document.appendChild(kXmlProcessingInstruction);
  declaration.setName("xml");
  declaration.appendAttribute("version", "1.0");
  XmlNode root = Element(document, "QuillixGalleryProject");
  Element(root, "version", "1.83").appendAttribute("software_version", "1.8T Build 20");

  // The ampersand, quotes and angle brackets are markup characters in XML. Through place they
  // reach attributes (title, path) as well as texts (caption, keyword).
  static const char* kPlaces[] = {"Alps & Dolomites", "Lisbon", "Tom's \"birthday\"", "Harbour <night>"};
  XmlNode list = Element(root, "FileList");
  // One buffer serves every formatted value, so each is handed to its node before the next
  // snprintf overwrites it.
  char text[256];
  // With zero images the loop adds nothing, but FileList and the sections after it are still
  // written.
  for (int i = 0; i < images; ++i) {
    const char* place = kPlaces[i % 4];
    XmlNode file = Element(list, "file");
    file.attribute("selected") = i % 3 == 0;
    // Forty images share a day: 0 to 39 give day 1, image 40 gives day 2.
    std::snprintf(text, sizeof text, "%s, day %d", place, i / 40 + 1);
    file.appendAttribute("title", text);
    // Only every fifth image has an angle: image 5 gets 90, 10 gets 180, 15 gets 270, and 20 gets
    // an explicit 0.
    if (i % 5 == 0)
      file.attribute("angle") = 90L * (i % 4);
    std::snprintf(text, sizeof text, "/home/photographer/Pictures/2024/%s/IMG_%05d.JPG", place, i);
    file.appendAttribute("path", text);
    std::snprintf(text, sizeof text, "Picture %d of the trip: %s, seen from the old road", i, place);
    Element(file, "caption", text);
    XmlNode exif = Element(file, "exif");
    exif.appendAttribute("camera", "Canon EOS 5D Mark IV");
    // Taking the day modulo 28 keeps it valid in every month. Image 30 gives 2024:07:03 06:30:30.
    std::snprintf(text, sizeof text, "2024:%02d:%02d %02d:%02d:%02d", i % 12 + 1, i % 28 + 1, i % 24, i % 60,
                  (i * 7) % 60);
    exif.appendAttribute("taken", text);
    exif.attribute("width") = 6720L;
    exif.attribute("height") = 4480L;
    exif.appendAttribute("exposure", "1/250");
    exif.appendAttribute("aperture", "f/8.0");
    exif.appendAttribute("lens", "EF 24-105mm f/4L IS USM");
    XmlNode keywords = Element(file, "keywords");
    Element(keywords, "keyword", "holiday");
    Element(keywords, "keyword", place);
  }
  // The line breaks and tabs are part of this text, which ends in a newline that trimming would
  // lose.
  Element(root, "Style",
          "FlattenCommand\n\tBackgroundColor : Red 255 Green 255 Blue 255\nResizeCommand\n"
          "\tWidth : 640\n\tHeight : 480\n")
      .appendAttribute("Name", "Web.qxst");
  XmlNode templ = Element(root, "template");
  Element(templ, "name", "Classic");
  XmlNode parameters = Element(templ, "parameters");
  // Yields param00 to param19 whatever the image count, a fixed cost beside the files.
  for (int i = 0; i < 20; ++i) {
    std::snprintf(text, sizeof text, "param%02d", i);
    Element(parameters, "param", "value").appendAttribute("name", text);
  }
  XmlNode settings = Element(root, "settings");
  Element(settings, "thumb_jpeg_quality", "75");
  Element(settings, "large_image_width", "800");
  Element(settings, "web_output_dir", "/home/photographer/Web/Gallery");

  // Streams the document node rather than root, so the comment and declaration beside root are
  // written too.
  std::ostringstream out;
  out << document;
  return out.str();
}

} // namespace benchproject
