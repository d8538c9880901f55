// Run-time classes: a class declared dynamic can be asked at run time what it
// is (IsKindOf), and one declared creatable can be made from its
// CRuntimeClass alone, as frames make their views.
//
//   class CMyView : public CView {
//     DECLARE_DYNCREATE(CMyView)
//   };
//   IMPLEMENT_DYNCREATE(CMyView, CView)
//
//   CObject* made = RUNTIME_CLASS(CMyView)->CreateObject();
#pragma once

class CObject;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  // Null for classes that cannot be created at run time.
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  // A new object of this class, or null when it is not creatable.
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  bool IsDerivedFrom(const CRuntimeClass* base) const
  {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
      if (c == base)
        return true;
    }
    return false;
  }
};

class CObject {
public:
  virtual ~CObject() = default;
  static const CRuntimeClass classCObject;
  virtual const CRuntimeClass* GetRuntimeClass() const { return &classCObject; }
  bool IsKindOf(const CRuntimeClass* kind) const { return GetRuntimeClass()->IsDerivedFrom(kind); }
};

#define RUNTIME_CLASS(name) (&name::class##name)

#define DECLARE_DYNAMIC(name)                                                                                          \
public:                                                                                                                \
  static const CRuntimeClass class##name;                                                                              \
  const CRuntimeClass* GetRuntimeClass() const override                                                                \
  {                                                                                                                    \
    return &class##name;                                                                                               \
  }

#define DECLARE_DYNCREATE(name)                                                                                        \
  DECLARE_DYNAMIC(name)                                                                                                \
  static CObject* CreateObject();

#define IMPLEMENT_DYNAMIC(name, base)                                                                                  \
  const CRuntimeClass name::class##name = {#name, static_cast<int>(sizeof(name)), nullptr, RUNTIME_CLASS(base)};

#define IMPLEMENT_DYNCREATE(name, base)                                                                                \
  CObject* name::CreateObject()                                                                                        \
  {                                                                                                                    \
    return new name;                                                                                                   \
  }                                                                                                                    \
  const CRuntimeClass name::class##name = {#name, static_cast<int>(sizeof(name)), &name::CreateObject,                 \
                                           RUNTIME_CLASS(base)};

// What a frame hands to the windows it creates, through lpCreateParams.
struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
};
