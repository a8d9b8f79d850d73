@rem Starts the game's online lobby (host, or join with the host's address
@rem and code). A double-click runs it; the game starts on its own, and this
@rem window closes at once.
@start "" "%~dp0game\harmoa.exe" --online
