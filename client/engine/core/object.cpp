/*
 * Gives each Object, copies included, its own id from one atomic counter starting at 1, and throws
 * the error for gone references.
 */
#include "engine/core/object.h"

#include <atomic>
#include <stdexcept>

namespace engine {

namespace {
std::atomic<uint64_t> nextId{1};
}

Object::Object() : id_(nextId++) {}
Object::Object(const Object& other)
    : std::enable_shared_from_this<Object>(), name_(other.name_), id_(nextId++) {}

void throwGoneReference(const char* typeName) {
    throw std::logic_error(std::string("reference to a destroyed object: ") + typeName);
}

}  // namespace engine
