/*
 * Builds and tears down the malloc'ed records of an XML tree. A record starts zeroed with its
 * in-buffer flags set, so the freeing code leaves its texts alone until an owned text is stored
 * and the flag cleared. Both append functions secure a slot first, then make the record, and raise
 * the count last, so a failed call leaves the count as it was. Freeing relies on the same counts
 * and flags: FreeNodeTree empties child arrays from the end and hands a record with no children
 * left to FreeRecordItself.
 */
#include "xml/XmlRecords.h"

#include <cstdlib>
#include <cstring>

namespace vell::ext::xml {

namespace {
// A type left out here starts with a null array and capacity 0; AppendAttributeRecord can still
// give it one, since realloc of null allocates.
bool TakesAttributes(int type)
{
  switch (type) {
  case kXmlNone:
  case kXmlElement:
  case kXmlProcessingInstruction:
  case kXmlDoctype:
  case kXmlEntityDeclaration:
  case kXmlAttlistDeclaration:
  case kXmlElementDeclaration:
  case kXmlNotationDeclaration:
    return true;
  default:
    return false;
  }
}

bool TakesChildren(int type)
{
  return type == kXmlDocument || type == kXmlElement || type == kXmlDoctype;
}

// Makes room for one more pointer in `array`, growing it by `growBy` slots.
template <typename P> bool Reserve(P**& array, std::uint32_t count, std::uint32_t& capacity, int growBy)
{
  if (count < capacity && array)
    return true;
  // A growBy of 0 or less still adds one slot: capacity 1 becomes 2, while a growBy of 8 makes it
  // 9.
  std::uint32_t step = growBy > 0 ? static_cast<std::uint32_t>(growBy) : 1;
  if (capacity > UINT32_MAX - step)
    return false;
  std::uint32_t grown = capacity + step;
  auto* moved = static_cast<P**>(std::realloc(array, sizeof(P*) * grown));
  if (!moved)
    return false;
  // Reached only on success, so after a failed realloc the old block and its capacity still match.
  array = moved;
  capacity = grown;
  return true;
}

void FreeRecordItself(XmlNodeRecord* record)
{
  for (std::uint32_t i = 0; i < record->attributeCount; ++i) {
    XmlAttributeRecord* attribute = record->attributes[i];
    if (!attribute)
      continue;
    if (!attribute->nameInBuffer)
      std::free(attribute->name);
    if (!attribute->valueInBuffer)
      std::free(attribute->value);
    std::free(attribute);
  }
  std::free(record->attributes);
  // Frees only the pointer array; FreeNodeTree has already freed the child records themselves.
  std::free(record->children);
  if (!record->nameInBuffer)
    std::free(record->name);
  if (!record->valueInBuffer)
    std::free(record->value);
  std::free(record);
}
} // namespace

XmlNodeRecord* NewNodeRecord(int type)
{
  auto* record = static_cast<XmlNodeRecord*>(std::calloc(1, sizeof(XmlNodeRecord)));
  if (!record)
    return nullptr;
  record->type = type;
  record->nameInBuffer = 1;
  record->valueInBuffer = 1;
  if (TakesAttributes(type)) {
    record->attributes = static_cast<XmlAttributeRecord**>(std::calloc(1, sizeof(XmlAttributeRecord*)));
    if (!record->attributes) {
      std::free(record);
      return nullptr;
    }
    record->attributeCapacity = 1;
  }
  if (TakesChildren(type)) {
    record->children = static_cast<XmlNodeRecord**>(std::calloc(1, sizeof(XmlNodeRecord*)));
    if (!record->children) {
      std::free(record->attributes);
      std::free(record);
      return nullptr;
    }
    record->childCapacity = 1;
  }
  return record;
}

XmlNodeRecord* AppendChildRecord(XmlNodeRecord* node, int growBy, int type)
{
  if (!node || !Reserve(node->children, node->childCount, node->childCapacity, growBy))
    return nullptr;
  XmlNodeRecord* child = NewNodeRecord(type);
  if (!child)
    return nullptr;
  child->parent = node;
  node->children[node->childCount++] = child;
  return child;
}

XmlAttributeRecord* NewAttributeRecord()
{
  auto* attribute = static_cast<XmlAttributeRecord*>(std::calloc(1, sizeof(XmlAttributeRecord)));
  if (attribute) {
    attribute->nameInBuffer = 1;
    attribute->valueInBuffer = 1;
  }
  return attribute;
}

XmlAttributeRecord* AppendAttributeRecord(XmlNodeRecord* node, int growBy)
{
  if (!node || !Reserve(node->attributes, node->attributeCount, node->attributeCapacity, growBy))
    return nullptr;
  XmlAttributeRecord* attribute = NewAttributeRecord();
  if (!attribute)
    return nullptr;
  node->attributes[node->attributeCount++] = attribute;
  return attribute;
}

void FreeNodeTree(XmlNodeRecord* record)
{
  // Children are taken off the end of each array on the way down, so the
  // climb back needs no stack; the parent link is set on the way down so that
  // a record with a stale parent cannot lead the climb astray.
  XmlNodeRecord* node = record;
  while (node) {
    if (node->childCount > 0) {
      // Lowering the count before the descent keeps the climb back from entering this child again;
      // a null slot is simply dropped.
      XmlNodeRecord* child = node->children[--node->childCount];
      if (child) {
        child->parent = node;
        node = child;
      }
      continue;
    }
    // The climb ends at the starting record, whose parent may be itself and would otherwise be
    // visited after its free.
    XmlNodeRecord* up = node == record ? nullptr : node->parent;
    FreeRecordItself(node);
    node = up;
  }
}

} // namespace vell::ext::xml
