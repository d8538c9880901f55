/*
 * Supplies the message texts for template reading and gallery generation as a constant table of
 * ids and texts, handed over whole by one call.
 */
#include "resources/InterimResources.h"

#include "platform/base/Resources.h"

#include <iterator>

namespace {

// The ids repeat as plain numbers the IDS_ values of ResourceIds.h (1155 is IDS_NO_TEMPLATES), so
// a change there must be made here too. Order matters in 1161: its first %s is the parameter, its
// second the field.
constexpr ResourceString kStrings[] = {
    // Template descriptions and gallery generation.
    {1155, "No HTML template files (*.qxm) could be found in /Templates directory. Please re-install the program."},
    {1157, "Error reading HTML script file: "},
    {1159, "Parameter with no name found in template file, ignored."},
    {1161, "Parameter <%s> has no %s field, ignored."},
    {1163, "Error in template file: %s\n"},
    {1167, "HTML template does not have <scriptfile> field."},
    {1170, "<file> entry does not have an <src> field, ignoring."},
    {1173, "Copy file error: can't open %s for read.\nMake sure this file exists."},
    {1174, "Unable to load screenshot file: %s"},
    {1176, "<screenshot> field is missing."},
    {1194, "String parameter <%s> does not have '$' symbol at the end of script variable, ignoring."},
    {1251, "HTML template does not have <defaultbackground> field. Assuming white."},
    {1253, "<defaultbackground> field - bad format. Should be in HTML format, #FFFFFF for instance."},
    {2401, "Parameter <%s> has a script variable that is not a plain name, ignored."},
    {2402, "<file> entry <%s> leaves the template or gallery folder, ignoring."},
    {2403, "<directory> entry <%s> leaves the gallery folder, ignoring."},
};

} // namespace

void RegisterInterimResources()
{
  // The count, 16 now, comes from the array itself, so a new row needs no change here.
  SetResourceStringTable(kStrings, std::size(kStrings));
}
