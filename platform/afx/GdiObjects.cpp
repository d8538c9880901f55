/*
 * Keeps a process-wide map from GDI handle to the wrapper that owns it, so that a handle coming
 * back from GDI can be turned into the object the program made. Attach enters a wrapper and marks
 * it the owner; Detach, which DeleteObject and the destructor also end in, takes it out. The
 * FromHandle functions look in the map first and fall back to a temporary wrapper. Stock and
 * system colour objects are held without an entry, so they are not deleted here.
 */
#include "platform/afx/GdiObjects.h"

#include <mutex>
#include <unordered_map>

namespace {

struct OwnerMap {
  std::mutex lock;
  std::unordered_map<HGDIOBJ, CGdiObject*> owners;
};

// Never destroyed: wrappers may outlive static destruction.
OwnerMap& Owners()
{
  static OwnerMap* map = new OwnerMap;
  return *map;
}

template <class T> T* MakeTemporary(const void* handle)
{
  auto* object = new T;
  object->m_hObject = const_cast<void*>(handle);
  return object;
}

template <class T> void ReleaseTemporary(T* object)
{
  // Not owned: only let go of the handle.
  object->m_hObject = nullptr;
  delete object;
}

} // namespace

CGdiObject::~CGdiObject()
{
  // An object still selected into a DC cannot be deleted; the wrapper lets
  // go of it all the same, so no one finds a dead wrapper for it.
  if (owned_)
    ::DeleteObject(m_hObject);
  Detach();
}

BOOL CGdiObject::Attach(HGDIOBJ object)
{
  if (m_hObject || !object)
    return FALSE;
  m_hObject = object;
  owned_ = true;
  OwnerMap& map = Owners();
  std::lock_guard<std::mutex> guard(map.lock);
  // A second wrapper attached to the same handle takes over the entry.
  map.owners[object] = this;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
  HGDIOBJ object = m_hObject;
  if (object && owned_) {
    OwnerMap& map = Owners();
    std::lock_guard<std::mutex> guard(map.lock);
    auto it = map.owners.find(object);
    // The entry may by now name another wrapper attached to the same handle; that one stays
    // findable.
    if (it != map.owners.end() && it->second == this)
      map.owners.erase(it);
  }
  m_hObject = nullptr;
  owned_ = false;
  return object;
}

BOOL CGdiObject::DeleteObject()
{
  if (!m_hObject)
    return FALSE;
  if (owned_ && !::DeleteObject(m_hObject))
    return FALSE;
  Detach();
  return TRUE;
}

BOOL CGdiObject::CreateStockObject(int index)
{
  if (m_hObject)
    return FALSE;
  // owned_ stays false, so the destructor leaves the shared object alone.
  m_hObject = ::GetStockObject(index);
  return m_hObject ? TRUE : FALSE;
}

BOOL CBrush::CreateSysColorBrush(int index)
{
  if (m_hObject)
    return FALSE;
  m_hObject = ::GetSysColorBrush(index);
  return m_hObject ? TRUE : FALSE;
}

CGdiObject* CGdiObject::FromHandlePermanent(HGDIOBJ object)
{
  OwnerMap& map = Owners();
  std::lock_guard<std::mutex> guard(map.lock);
  auto it = map.owners.find(object);
  return it == map.owners.end() ? nullptr : it->second;
}

template <class T> T* CGdiObject::FromHandleAs(HGDIOBJ object)
{
  if (!object)
    return nullptr;
  if (CGdiObject* owner = FromHandlePermanent(object)) {
    // An owner of another wrapper class does not do: the caller then gets a temporary T for the
    // same handle.
    if (auto* typed = dynamic_cast<T*>(owner))
      return typed;
  }
  // Each T has its own `kind`, whose address tells the temporaries of one class from another's;
  // the value is not used.
  static const char kind = 0;
  return afx::TemporaryFor<T>(&kind, object, &MakeTemporary<T>, &ReleaseTemporary<T>);
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object)
{
  return FromHandleAs<CGdiObject>(object);
}

CPen* CPen::FromHandle(HPEN pen)
{
  return FromHandleAs<CPen>(pen);
}

CBrush* CBrush::FromHandle(HBRUSH brush)
{
  return FromHandleAs<CBrush>(brush);
}

CFont* CFont::FromHandle(HFONT font)
{
  return FromHandleAs<CFont>(font);
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap)
{
  return FromHandleAs<CBitmap>(bitmap);
}

CPalette* CPalette::FromHandle(HPALETTE palette)
{
  return FromHandleAs<CPalette>(palette);
}
