#include "app/BaseApp.h"

bool CBaseApp::m_bMoreInput = false;
bool CBaseApp::m_bIsDMmode = false;

CBaseApp::CBaseApp() = default;
CBaseApp::~CBaseApp() = default;
