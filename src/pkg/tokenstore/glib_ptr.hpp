/*
 * Wraps GLib and libsecret handles in std::unique_ptr deleters, so each object is released exactly
 * once when its owner goes out of scope. Every deleter calls through secret_lib(), so a non-null
 * pointer may only be destroyed after LoadSecretApi has succeeded. A null pointer never reaches
 * its deleter, because unique_ptr skips the deleter for null. ErrorSlot does the same for a GError
 * that a call reports through an out-parameter.
 */
#pragma once

#include <memory>

#include "pkg/tokenstore/secret_api.hpp"

// Owning pointers for the GLib and libsecret objects the keyring uses.
namespace quon::pkg::tokenstore {

// Takes a gpointer, so one deleter serves GObjectPtr of any GObject type.
struct GObjectUnref {
    void operator()(gpointer p) const { secret_lib().g_object_unref(p); }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GVariantUnref {
    void operator()(GVariant* v) const { secret_lib().g_variant_unref(v); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GHashTableUnref {
    void operator()(GHashTable* t) const { secret_lib().g_hash_table_unref(t); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

struct SecretValueUnref {
    void operator()(SecretValue* v) const { secret_lib().secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// A GList of owned GObjects.
struct GObjectListFree {
    void operator()(GList* l) const {
        // Unrefs each element and then frees the list itself.
        secret_lib().g_list_free_full(l, secret_lib().g_object_unref);
    }
};
using GObjectListPtr = std::unique_ptr<GList, GObjectListFree>;

// Collects a GError out-parameter: `call(..., err.out())`.
class ErrorSlot {
  public:
    ErrorSlot() = default;
    // Not copyable, so the GError it holds is freed only once.
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() {
        if (raw_ != nullptr) secret_lib().g_error_free(raw_);
    }
    // Hands out the slot itself; a GError that is already there would be overwritten unfreed, so
    // each ErrorSlot serves only one call.
    GError** out() { return &raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    const GError* get() const { return raw_; }

  private:
    GError* raw_ = nullptr;
};

} // namespace quon::pkg::tokenstore
