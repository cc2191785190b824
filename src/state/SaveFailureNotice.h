#pragma once
#include <QObject>
#include <QString>

#include <optional>

namespace norvelin {

class GlobalAppState;
class ToastManager;

// Tells the user when the session archive (the saved work of every video) cannot be written: one
// notice when saves start failing, kept up (back after any other toast) until a save succeeds again,
// which clears it. Later failures of the same streak add nothing. GUI thread only.
class SaveFailureNotice : public QObject {
    Q_OBJECT
public:
    SaveFailureNotice(GlobalAppState& state, ToastManager& toasts, QObject* parent = nullptr);

    bool isFailing() const { return m_shown.has_value(); }

private:
    struct Shown {
        QString title;
        QString message;
    };
    ToastManager& m_toasts;
    std::optional<Shown> m_shown;
};

} // namespace norvelin
