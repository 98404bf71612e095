// Process-wide registry of singleton objects, keyed by their dynamic class.
//
// A library that wants one object per process asks `Singleton::obtain<T>()`, which looks the object
// up under the registry lock and creates and registers it only when none is registered yet. The
// registry owns what is registered and never deletes it. This is a small stand-in for the mesh
// framework's registry: it offers what its clients call and nothing more.
#pragma once

#include <memory>
#include <mutex>
#include <typeinfo>

#include "quandrel/basic/export.h"

namespace vorel {

class QUANDREL_BASIC_EXPORT Singleton {
 public:
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;
  virtual ~Singleton();

  // Returns the object registered for `T`, creating a value-initialized `T` and registering it when
  // none is. Lookup, creation and registration happen under the registry lock, so concurrent first
  // calls create exactly one object. If construction throws, the storage is freed, nothing is
  // registered and the exception propagates.
  template <class T>
  static T& obtain() {
    std::lock_guard<std::mutex> guard(lock());
    if (Singleton* found = instance(typeid(T))) return static_cast<T&>(*found);
    auto created = std::make_unique<T>();
    set_instance(typeid(T), created.get());
    return *created.release();
  }

 protected:
  Singleton();

 private:
  // Returns the registry mutex, the same object on every call.
  static std::mutex& lock();
  // Returns the object registered for `type`, or null. Requires: the registry lock is held.
  static Singleton* instance(const std::type_info& type);
  // Registers `object` for `type`; the registry takes ownership. Requires: the registry lock is
  // held.
  static void set_instance(const std::type_info& type, Singleton* object);

  // Lets tests register their own object for a class before its owner asks for it.
  friend struct SingletonTestAccess;
};

// Test hook: registers `object` for `T` exactly as `obtain` would have. Returns false, and leaves
// `object` to the caller, when an object is registered for `T` already.
struct QUANDREL_BASIC_EXPORT SingletonTestAccess {
  template <class T>
  static bool register_instance(T* object) {
    std::lock_guard<std::mutex> guard(Singleton::lock());
    if (Singleton::instance(typeid(T)) != nullptr) return false;
    Singleton::set_instance(typeid(T), object);
    return true;
  }
  // Returns the object registered for `T`, or null, without creating one.
  template <class T>
  static T* registered() {
    std::lock_guard<std::mutex> guard(Singleton::lock());
    return static_cast<T*>(Singleton::instance(typeid(T)));
  }
};

}  // namespace vorel
