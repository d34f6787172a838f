#include "platform/linux/SecretServiceStore.hpp"

#include <libsecret/secret.h>

#include "base/Log.hpp"

namespace daridu {
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = {"ai.tavrin.daridu.Credential",
                                   SECRET_SCHEMA_NONE,
                                   {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"item", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

constexpr const char* kApplication = "tavrin-daridu";
constexpr const char* kItem = "bridgeToken";

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
    std::string message() const { return error && error->message ? error->message : "unknown"; }
};

}  // namespace

SecretServiceStore::SecretServiceStore(std::string fallbackPath) : file_(std::move(fallbackPath)) {}

void SecretServiceStore::switchToFile(const std::string& why) {
    fallback_ = true;
    logLine("Secret Service unavailable (" + why + "); keeping the credential in " + file_.path());
}

std::optional<std::string> SecretServiceStore::read() {
    if (fallback_) return file_.read();
    ErrorHolder err;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &err.error, "application",
                                                kApplication, "item", kItem, nullptr);
    if (err.error) {
        switchToFile(err.message());
        return file_.read();
    }
    if (secret) {
        std::string value(secret);
        secret_password_free(secret);
        lastWritten_ = value;
        knownAbsent_ = false;
        return value;
    }
    // A credential kept in the file while no Secret Service ran moves into the service now.
    if (auto fromFile = file_.read()) {
        write(*fromFile);
        if (!fallback_) file_.remove();
        return fromFile;
    }
    knownAbsent_ = true;
    return std::nullopt;
}

void SecretServiceStore::write(const std::string& secret) {
    if (fallback_) return file_.write(secret);
    if (lastWritten_ == secret) return;
    ErrorHolder err;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Tavrin Daridu credential",
                               secret.c_str(), nullptr, &err.error, "application", kApplication,
                               "item", kItem, nullptr);
    if (err.error) {
        switchToFile(err.message());
        file_.write(secret);
        return;
    }
    lastWritten_ = secret;
    knownAbsent_ = false;
}

void SecretServiceStore::remove() {
    lastWritten_.reset();
    if (fallback_) return file_.remove();
    if (knownAbsent_) return;
    ErrorHolder err;
    secret_password_clear_sync(schema(), nullptr, &err.error, "application", kApplication, "item",
                               kItem, nullptr);
    if (err.error)
        switchToFile(err.message());
    else
        knownAbsent_ = true;
    file_.remove();
}

}  // namespace daridu
