#pragma once
#include <memory>
#include <optional>
#include <utility>

namespace norvelin {

// An optional value kept out of line and shared between copies until one of them changes it.
// It reads like std::optional<T> and converts to and from it; events hold their (large, usually
// absent) look override this way so copying a document stays cheap.
template <class T>
class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(const T& value) : m_value(std::make_shared<T>(value)) {}
    SharedOptional(T&& value) : m_value(std::make_shared<T>(std::move(value))) {}
    SharedOptional(const std::optional<T>& value) {
        if (value) m_value = std::make_shared<T>(*value);
    }

    SharedOptional& operator=(std::nullopt_t) { m_value.reset(); return *this; }
    SharedOptional& operator=(const T& value) { m_value = std::make_shared<T>(value); return *this; }
    SharedOptional& operator=(T&& value) { m_value = std::make_shared<T>(std::move(value)); return *this; }
    SharedOptional& operator=(const std::optional<T>& value) { return *this = SharedOptional(value); }

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }

    const T& operator*() const { return *m_value; }
    const T* operator->() const { return m_value.get(); }
    // The value's place, the same for copies that share it; null when absent.
    const T* get() const { return m_value.get(); }
    const T& value() const {
        if (!m_value) throw std::bad_optional_access();
        return *m_value;
    }
    // Non-const access gives this copy its own value first.
    T& operator*() { return *detach(); }
    T* operator->() { return detach(); }
    T value_or(const T& fallback) const { return m_value ? *m_value : fallback; }

    void reset() { m_value.reset(); }
    template <class... Args>
    T& emplace(Args&&... args) {
        m_value = std::make_shared<T>(std::forward<Args>(args)...);
        return *m_value;
    }

    std::optional<T> toOptional() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }
    operator std::optional<T>() const { return toOptional(); }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
        if (a.m_value == b.m_value) return true;
        return a.m_value && b.m_value && *a.m_value == *b.m_value;
    }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) { return !a.m_value; }
    friend bool operator==(const SharedOptional& a, const T& b) { return a.m_value && *a.m_value == b; }
    friend bool operator==(const SharedOptional& a, const std::optional<T>& b) {
        return b ? a == *b : !a.m_value;
    }

private:
    T* detach() {
        if (m_value && m_value.use_count() > 1) m_value = std::make_shared<T>(*m_value);
        return m_value.get();
    }
    std::shared_ptr<T> m_value;
};

} // namespace norvelin
