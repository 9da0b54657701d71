// The whole platform layer.
#pragma once
#include "qv/wintypes.h"
#include "qv/winerror.h"
#include "qv/codepage.h"
#include "qv/timeapi.h"
#include "qv/fileapi.h"
#include "qv/diskio.h"
#include "qv/module.h"
#include "qv/registry.h"
#include "qv/oleauto.h"
#include "qv/security.h"
#include "qv/sync.h"
#include "qv/service.h"
