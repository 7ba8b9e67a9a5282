namespace tarvolo::sdk { int sdkPlaceholder = 0; }
