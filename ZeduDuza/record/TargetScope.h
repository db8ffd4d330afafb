#pragma once
// Sets the application's m_eTarget for a moment and puts the old value back on every path,
// exceptions from the link included.

#include <zeduduza/record/Enums.h>

namespace zdz {

template <class App>
class TargetScope {
public:
    TargetScope(App& app, ETargetType target) : m_app(app), m_saved(app.m_eTarget) { app.m_eTarget = target; }
    ~TargetScope() { m_app.m_eTarget = m_saved; }
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;

private:
    App& m_app;
    ETargetType m_saved;
};

}  // namespace zdz
