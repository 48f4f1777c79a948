// The whole GUI layer in one include.
#pragma once

#include "CommonDialog.h"
#include "MessageBox.h"
#include "PictureBox.h"
#include "Twips.h"
#include "Validate.h"
