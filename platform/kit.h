#pragma once

// The whole kit in one include.

#include "platform/alert.h"
#include "platform/application.h"
#include "platform/columnlistview.h"
#include "platform/controls.h"
#include "platform/kernel.h"
#include "platform/looper.h"
#include "platform/menus.h"
#include "platform/message.h"
#include "platform/preferences.h"
#include "platform/print.h"
#include "platform/storage.h"
#include "platform/support.h"
#include "platform/tabview.h"
#include "platform/view.h"
#include "platform/window.h"
