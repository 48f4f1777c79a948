// The whole GUI layer in one include.
#pragma once

#include "platform/gui/CommonDialog.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/PictureBox.h"
#include "platform/gui/Twips.h"
#include "platform/gui/Validate.h"
