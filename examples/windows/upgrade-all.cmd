@echo off
rem Upgrades every Quorvane installation below a folder: each folder that holds QUORVANE.CHP or
rem QUORVANE.OLD, checked first and upgraded only where the check says it is ready, with a record
rem of every check and upgrade added to a log. Stops at the first folder that is not ready or
rem whose upgrade fails, with ERRORLEVEL 1; 0 when every folder is upgraded (run again, it
rem changes nothing).
rem
rem   upgrade-all.cmd ROOT LOG
rem
rem quorvane-upgrade.exe is taken from beside this file, or from the PATH.
setlocal
if "%~2"=="" (
  echo usage: %~nx0 ROOT LOG
  exit /b 2
)
set "utility=%~dp0quorvane-upgrade.exe"
if not exist "%utility%" set "utility=quorvane-upgrade.exe"
set "log=%~f2"
call :folder "%~f1"
if errorlevel 1 goto stopped
for /d /r "%~f1" %%d in (*) do (
  call :folder "%%~fd"
  if errorlevel 1 goto stopped
)
exit /b 0
:stopped
exit /b 1

:folder
if not exist "%~1\QUORVANE.CHP" if not exist "%~1\QUORVANE.OLD" exit /b 0
"%utility%" --check --log "%log%" "%~1"
if %ERRORLEVEL% equ 3 exit /b 0
if %ERRORLEVEL% neq 0 (
  echo stopped at %~1
  exit /b 1
)
"%utility%" --log "%log%" "%~1" > nul
if %ERRORLEVEL% neq 0 (
  echo stopped at %~1: see %log%
  exit /b 1
)
echo upgraded %~1
exit /b 0
