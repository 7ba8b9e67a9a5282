namespace tarvolo::host { int hostPlaceholder = 0; }
