#include "quandrel/basic/singleton.h"

#include <typeindex>
#include <unordered_map>

namespace vorel {
namespace {

// Registered objects are never deleted: other libraries may hold them until the process ends.
std::unordered_map<std::type_index, Singleton*>& registry() {
  static auto* objects = new std::unordered_map<std::type_index, Singleton*>();
  return *objects;
}

}  // namespace

Singleton::Singleton() = default;
Singleton::~Singleton() = default;

std::mutex& Singleton::lock() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

Singleton* Singleton::instance(const std::type_info& type) {
  auto found = registry().find(std::type_index(type));
  return found == registry().end() ? nullptr : found->second;
}

void Singleton::set_instance(const std::type_info& type, Singleton* object) {
  registry()[std::type_index(type)] = object;
}

}  // namespace vorel
