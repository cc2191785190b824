#pragma once
#include <QByteArray>

#include <mutex>

namespace norvelin {

// Collects the bytes of one output stream of a child process while other threads deliver them.
class ProcessOutputBuffer {
public:
    void append(const QByteArray& bytes) {
        std::lock_guard lock(m_mutex);
        m_data.append(bytes);
    }
    QByteArray data() const {
        std::lock_guard lock(m_mutex);
        return m_data;
    }

private:
    mutable std::mutex m_mutex;
    QByteArray m_data;
};

} // namespace norvelin
