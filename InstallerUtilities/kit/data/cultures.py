# SPDX-License-Identifier: MIT
"""Every text that the kit shows, by id, in each culture it ships: a culture's language id, the
ANSI codepage that its tables are written in (Windows Installer shows a UI in that codepage, not in
UTF-8), its dialog font and its strings. description.py names the ids; generate.py checks each
culture against en-US before it renders one. In a text, [NAME] is a property and & marks the
accelerator; a literal bracket is written [\\[] or [\\]]."""
from dataclasses import dataclass
from typing import Dict


@dataclass
class Culture:
    name: str
    language: int
    codepage: int
    font: str
    size: int
    strings: Dict[str, str]


EN_US = {
    # Buttons.
    "CA_Next": "&Next", "CA_Back": "&Back", "CA_Cancel": "Cancel", "CA_OK": "OK", "CA_Install": "&Install",
    "CA_Change": "&Change", "CA_ChangePort": "&Change port", "CA_Repair": "&Repair", "CA_Remove": "Re&move",
    "CA_Yes": "&Yes", "CA_No": "&No", "CA_Abort": "&Abort", "CA_Retry": "&Retry", "CA_Ignore": "&Ignore",
    "CA_Exit": "E&xit", "CA_Finish": "&Finish",
    # Titles.
    "CA_PortDlg_Title": "[ProductName] Setup: license server port",
    "CA_PortInvalidDlg_Title": "Not a port number: [LICENSE_SERVER_PORT]",
    "CA_ReadyDlg_Title": "Ready to install [ProductName] with port [LICENSE_SERVER_PORT]",
    "CA_ChangeReadyDlg_Title": "Ready to change the port of [ProductName] to [LICENSE_SERVER_PORT]",
    "CA_MaintenanceDlg_Title": "[ProductName] Setup: change, repair or remove",
    "CA_ProgressDlg_Title": "[ProductName] Setup: in progress",
    "CA_CancelDlg_Title": "[ProductName] Setup: cancel",
    "CA_ErrorDlg_Title": "[ProductName] Setup",
    "CA_FilesInUse_Title": "[ProductName] Setup: files in use",
    "CA_ExitDlg_Title": "[ProductName] Setup: completed",
    "CA_UserExitDlg_Title": "[ProductName] Setup: cancelled",
    "CA_FatalErrorDlg_Title": "[ProductName] Setup: failed",
    # Texts.
    "CA_PortDlg_Intro": "Enter the TCP port on which the license server listens: a whole number from 0 to 65535.",
    "CA_PortDlg_PortLabel": "License server port:",
    "CA_PortInvalidDlg_Message": "\"[LICENSE_SERVER_PORT]\" is not a port number. Enter a whole number from 0 to "
                                 "65535, with at most five digits.",
    "CA_ReadyDlg_Message": "The license server port is [LICENSE_SERVER_PORT]. Choose Install to install "
                           "[ProductName], or Back to change the port.",
    "CA_ChangeReadyDlg_Message": "[ProductName] will use the license server port [LICENSE_SERVER_PORT]. Choose "
                                 "Change to store it, or Back to enter another port.",
    "CA_MaintenanceDlg_Intro": "[ProductName] is installed and uses the license server port [LICENSE_SERVER_PORT]. "
                               "You can change the port, repair the installation, or remove [ProductName].",
    "CA_CancelDlg_Message": "Are you sure you want to cancel [ProductName] Setup? The changes it has made so far "
                            "will be undone.",
    "CA_FilesInUse_Intro": "These programs use files that Setup must change. Close them and choose Retry, or "
                           "choose Ignore to go on; the computer may then need a restart.",
    "CA_ProgressDlg_Admin": "Please wait while Setup makes a network image of [ProductName].",
    "CA_ProgressDlg_Install": "Please wait while Setup installs [ProductName].",
    "CA_ProgressDlg_Remove": "Please wait while Setup removes [ProductName].",
    "CA_ProgressDlg_Change": "Please wait while Setup changes the license server port of [ProductName] to "
                             "[LICENSE_SERVER_PORT].",
    "CA_ProgressDlg_Repair": "Please wait while Setup repairs [ProductName].",
    "CA_ExitDlg_Admin": "Setup has made a network image of [ProductName].",
    "CA_ExitDlg_Install": "[ProductName] has been installed. The license server port is [LICENSE_SERVER_PORT].",
    "CA_ExitDlg_Remove": "[ProductName] has been removed from this computer.",
    "CA_ExitDlg_Change": "The license server port of [ProductName] is now [LICENSE_SERVER_PORT].",
    "CA_ExitDlg_Repair": "[ProductName] has been repaired. The license server port is [LICENSE_SERVER_PORT].",
    "CA_UserExitDlg_Admin": "Setup was cancelled before it made the network image of [ProductName].",
    "CA_UserExitDlg_Install": "The installation was cancelled, and [ProductName] was not installed.",
    "CA_UserExitDlg_Remove": "The removal was cancelled, and [ProductName] stays installed.",
    "CA_UserExitDlg_Change": "The change was cancelled, and the license server port of [ProductName] stays "
                             "[CustomActionsPortBeforeChange].",
    "CA_UserExitDlg_Repair": "Setup was cancelled, and [ProductName] stays installed.",
    "CA_FatalErrorDlg_Admin": "The network image of [ProductName] could not be made because of an error.",
    "CA_FatalErrorDlg_Install": "The installation ended because of an error, and [ProductName] was not installed.",
    "CA_FatalErrorDlg_Remove": "The removal of [ProductName] ended because of an error.",
    "CA_FatalErrorDlg_Change": "The change of the license server port of [ProductName] ended because of an error.",
    "CA_FatalErrorDlg_Repair": "The repair of [ProductName] ended because of an error.",
    "CA_RefuseInvalidPort": "The license server port \"[LICENSE_SERVER_PORT]\" is not a port number: give a whole "
                            "number from 0 to 65535.",
    # What the progress dialog shows for an action.
    "CA_Action_InstallValidate": "Validating the installation",
    "CA_Action_InstallFiles": "Copying new files",
    "CA_Action_RemoveFiles": "Removing files",
    "CA_Action_WriteRegistryValues": "Writing registry values",
    "CA_Action_RemoveRegistryValues": "Removing registry values",
    "CA_Action_CreateShortcuts": "Creating shortcuts",
    "CA_Action_RemoveShortcuts": "Removing shortcuts",
    "CA_Action_ProcessComponents": "Updating the registration of components",
    "CA_Action_RegisterProduct": "Registering the product",
    "CA_Action_PublishProduct": "Publishing product information",
    "CA_Action_PublishFeatures": "Publishing product features",
    "CA_Action_UnpublishFeatures": "Removing the features' publication",
    "CA_Action_RemoveExistingProducts": "Removing the earlier version",
    "CA_Action_ValidatePortNumber": "Checking the license server port",
    "CA_Action_Launch": "Running a setup program",
    "CA_Action_Undo": "Undoing a setup program's changes",
    "CA_Action_Removal": "Running an uninstall program",
    "CA_RemoveDlg_Title": "[ProductName] Setup: remove",
    "CA_RemoveDlg_Message": "Do you want to remove [ProductName] and its stored license server port from this "
                            "computer? Choose Remove to go on, or Back to make another choice.",
    "CA_AdminDlg_Title": "[ProductName] Setup: network image",
    "CA_AdminDlg_Intro": "Enter the folder in which Setup makes the network image of [ProductName], then choose Install.",
    "CA_ProgressDlg_Patch": "Please wait while Setup updates [ProductName].",
    "CA_ExitDlg_Patch": "[ProductName] has been updated. The license server port is [LICENSE_SERVER_PORT].",
    "CA_UserExitDlg_Patch": "The update was cancelled, and [ProductName] stays as it was.",
    "CA_FatalErrorDlg_Patch": "The update of [ProductName] ended because of an error.",
    "CA_FatalErrorDlg_LogFile": "The log of this run tells why:",
    "CA_FatalErrorDlg_LogHowTo": "To learn why, run Setup again from a command prompt with a log: add this to its "
                                 "msiexec command line.",
    "CA_LicenceDlg_Title": "[ProductName] Setup: license agreement",
    "CA_LicenceDlg_Intro": "Please read the license agreement. To install [ProductName], you must accept its terms.",
    "CA_LicenceDlg_Accept": "I &accept the terms of the license agreement",
    "CA_FolderDlg_Title": "[ProductName] Setup: installation folder",
    "CA_FolderDlg_Intro": "Setup will install [ProductName] in the folder below. To install it in another folder, "
                          "enter that folder or choose Change.",
    "CA_FolderDlg_Refused": "Setup cannot install [ProductName] in the folder below: enter a full path, one that "
                            "begins with a drive letter or a network share, without a character that Windows does "
                            "not allow in paths.",
    "CA_FolderDlg_NoSpace": "A disk lacks the free space that [ProductName] needs in the folder below: free some "
                            "space, or choose another folder.",
    "CA_FolderDlg_FolderLabel": "Folder:",
    "CA_FolderDlg_SpaceLabel": "Disk space required and available:",
    "CA_ChangeFolder": "&Change…",
    "CA_BrowseDlg_Title": "[ProductName] Setup: change the folder",
    "CA_BrowseDlg_LookIn": "Look in:",
    "CA_BrowseDlg_FolderName": "Folder:",
    "CA_Up": "&Up",
    "CA_NewFolder": "&New folder",
    "CA_FolderInvalidDlg_Title": "[ProductName] Setup: folder not valid",
    "CA_FolderInvalidDlg_Message": "Setup cannot install [ProductName] in this folder:",
    "CA_FolderInvalidDlg_Rule": "Enter a full path, one that begins with a drive letter or a network share, without "
                                "any of these characters:",
    "CA_OutOfSpaceDlg_Title": "[ProductName] Setup: not enough disk space",
    "CA_OutOfSpaceDlg_Message": "A disk lacks the free space that [ProductName] needs; the list of disks shows what "
                                "each needs and has. Free some space, or choose another folder.",
    "CA_ReadyDlg_Folder": "[ProductName] will be installed in this folder:",
    "CA_UIText_VolumeCostVolume": "Volume",
    "CA_UIText_VolumeCostSize": "Disk Size",
    "CA_UIText_VolumeCostAvailable": "Available",
    "CA_UIText_VolumeCostRequired": "Required",
    "CA_UIText_VolumeCostDifference": "Difference",
    "CA_UIText_bytes": "bytes",
    "CA_UIText_KB": "KB",
    "CA_UIText_MB": "MB",
    "CA_UIText_GB": "GB",
    "CA_UIText_NewFolder": "Folder|New Folder",
}

DE_DE = {
    "CA_Next": "&Weiter", "CA_Back": "&Zurück", "CA_Cancel": "Abbrechen", "CA_OK": "OK", "CA_Install": "&Installieren",
    "CA_Change": "Ä&ndern", "CA_ChangePort": "Port ä&ndern", "CA_Repair": "&Reparieren", "CA_Remove": "&Entfernen",
    "CA_Yes": "&Ja", "CA_No": "&Nein", "CA_Abort": "&Abbrechen", "CA_Retry": "&Wiederholen", "CA_Ignore": "&Ignorieren",
    "CA_Exit": "&Beenden", "CA_Finish": "&Fertig stellen",
    "CA_PortDlg_Title": "[ProductName] Setup: Port des Lizenzservers",
    "CA_PortInvalidDlg_Title": "Keine Portnummer: [LICENSE_SERVER_PORT]",
    "CA_ReadyDlg_Title": "Bereit, [ProductName] mit Port [LICENSE_SERVER_PORT] zu installieren",
    "CA_ChangeReadyDlg_Title": "Bereit, den Port von [ProductName] auf [LICENSE_SERVER_PORT] zu ändern",
    "CA_MaintenanceDlg_Title": "[ProductName] Setup: ändern, reparieren oder entfernen",
    "CA_ProgressDlg_Title": "[ProductName] Setup: wird ausgeführt",
    "CA_CancelDlg_Title": "[ProductName] Setup: abbrechen",
    "CA_ErrorDlg_Title": "[ProductName] Setup",
    "CA_FilesInUse_Title": "[ProductName] Setup: Dateien in Verwendung",
    "CA_ExitDlg_Title": "[ProductName] Setup: abgeschlossen",
    "CA_UserExitDlg_Title": "[ProductName] Setup: abgebrochen",
    "CA_FatalErrorDlg_Title": "[ProductName] Setup: fehlgeschlagen",
    "CA_PortDlg_Intro": "Geben Sie den TCP-Port ein, auf dem der Lizenzserver lauscht: eine ganze Zahl von 0 bis "
                        "65535.",
    "CA_PortDlg_PortLabel": "Port des Lizenzservers:",
    "CA_PortInvalidDlg_Message": "„[LICENSE_SERVER_PORT]“ ist keine Portnummer. Geben Sie eine ganze Zahl von 0 bis "
                                 "65535 (höchstens fünf Ziffern) ein.",
    "CA_ReadyDlg_Message": "Der Port des Lizenzservers ist [LICENSE_SERVER_PORT]. Wählen Sie Installieren, um "
                           "[ProductName] zu installieren, oder Zurück, um den Port zu ändern.",
    "CA_ChangeReadyDlg_Message": "[ProductName] wird den Port [LICENSE_SERVER_PORT] des Lizenzservers verwenden. Wählen "
                                 "Sie Ändern, um ihn zu speichern, oder Zurück, um einen anderen Port einzugeben.",
    "CA_MaintenanceDlg_Intro": "[ProductName] ist installiert und verwendet den Port [LICENSE_SERVER_PORT] des "
                               "Lizenzservers. Sie können den Port ändern, die Installation reparieren oder "
                               "[ProductName] entfernen.",
    "CA_CancelDlg_Message": "Möchten Sie das Setup von [ProductName] wirklich abbrechen? Alle bisher vorgenommenen "
                            "Änderungen werden rückgängig gemacht.",
    "CA_FilesInUse_Intro": "Diese Programme verwenden Dateien, die Setup ändern muss. Schließen Sie die Programme, "
                           "und wählen Sie Wiederholen, oder wählen Sie Ignorieren, um fortzufahren; danach kann ein "
                           "Neustart des Computers erforderlich sein.",
    "CA_ProgressDlg_Admin": "Bitte warten Sie, während Setup ein Netzwerkabbild von [ProductName] erstellt.",
    "CA_ProgressDlg_Install": "Bitte warten Sie, während Setup [ProductName] installiert.",
    "CA_ProgressDlg_Remove": "Bitte warten Sie, während Setup [ProductName] entfernt.",
    "CA_ProgressDlg_Change": "Bitte warten Sie, während Setup den Port des Lizenzservers von [ProductName] auf "
                             "[LICENSE_SERVER_PORT] ändert.",
    "CA_ProgressDlg_Repair": "Bitte warten Sie, während Setup [ProductName] repariert.",
    "CA_ExitDlg_Admin": "Setup hat ein Netzwerkabbild von [ProductName] erstellt.",
    "CA_ExitDlg_Install": "Die Installation von [ProductName] ist abgeschlossen. Der Port des Lizenzservers ist "
                          "[LICENSE_SERVER_PORT].",
    "CA_ExitDlg_Remove": "[ProductName] wurde von diesem Computer entfernt.",
    "CA_ExitDlg_Change": "Der Port des Lizenzservers von [ProductName] ist jetzt [LICENSE_SERVER_PORT].",
    "CA_ExitDlg_Repair": "[ProductName] wurde repariert. Der Port des Lizenzservers ist [LICENSE_SERVER_PORT].",
    "CA_UserExitDlg_Admin": "Das Erstellen des Netzwerkabbilds von [ProductName] wurde abgebrochen.",
    "CA_UserExitDlg_Install": "Die Installation wurde abgebrochen, und [ProductName] wurde nicht installiert.",
    "CA_UserExitDlg_Remove": "Das Entfernen wurde abgebrochen, und [ProductName] bleibt installiert.",
    "CA_UserExitDlg_Change": "Die Änderung wurde abgebrochen, und der Port des Lizenzservers von [ProductName] "
                             "bleibt [CustomActionsPortBeforeChange].",
    "CA_UserExitDlg_Repair": "Setup wurde abgebrochen, und [ProductName] bleibt installiert.",
    "CA_FatalErrorDlg_Admin": "Das Erstellen des Netzwerkabbilds von [ProductName] wurde wegen eines Fehlers "
                              "abgebrochen.",
    "CA_FatalErrorDlg_Install": "Die Installation wurde wegen eines Fehlers beendet, und [ProductName] wurde nicht "
                                "installiert.",
    "CA_FatalErrorDlg_Remove": "Das Entfernen von [ProductName] wurde wegen eines Fehlers beendet.",
    "CA_FatalErrorDlg_Change": "Die Änderung des Ports des Lizenzservers von [ProductName] wurde wegen eines Fehlers "
                               "beendet.",
    "CA_FatalErrorDlg_Repair": "Die Reparatur von [ProductName] wurde wegen eines Fehlers beendet.",
    "CA_RefuseInvalidPort": "„[LICENSE_SERVER_PORT]“ ist keine gültige Portnummer für den Lizenzserver. Geben Sie "
                            "eine ganze Zahl von 0 bis 65535 an.",
    "CA_Action_InstallValidate": "Installationsanforderungen werden geprüft",
    "CA_Action_InstallFiles": "Neue Dateien werden kopiert",
    "CA_Action_RemoveFiles": "Dateien werden entfernt",
    "CA_Action_WriteRegistryValues": "Registrierungswerte werden geschrieben",
    "CA_Action_RemoveRegistryValues": "Registrierungswerte werden entfernt",
    "CA_Action_CreateShortcuts": "Verknüpfungen werden erstellt",
    "CA_Action_RemoveShortcuts": "Verknüpfungen werden entfernt",
    "CA_Action_ProcessComponents": "Registrierung der Komponenten wird aktualisiert",
    "CA_Action_RegisterProduct": "Produkt wird registriert",
    "CA_Action_PublishProduct": "Produktinformationen werden veröffentlicht",
    "CA_Action_PublishFeatures": "Produktfeatures werden veröffentlicht",
    "CA_Action_UnpublishFeatures": "Veröffentlichung der Produktfeatures wird aufgehoben",
    "CA_Action_RemoveExistingProducts": "Die frühere Version wird entfernt",
    "CA_Action_ValidatePortNumber": "Port des Lizenzservers wird geprüft",
    "CA_Action_Launch": "Ein Setup-Programm wird ausgeführt",
    "CA_Action_Undo": "Änderungen eines Setup-Programms werden rückgängig gemacht",
    "CA_Action_Removal": "Ein Deinstallationsprogramm wird ausgeführt",
    "CA_RemoveDlg_Title": "[ProductName] Setup: entfernen",
    "CA_RemoveDlg_Message": "Möchten Sie [ProductName] und den gespeicherten Port des Lizenzservers von diesem "
                            "Computer entfernen? Wählen Sie Entfernen, um fortzufahren, oder Zurück, um eine andere "
                            "Auswahl zu treffen.",
    "CA_AdminDlg_Title": "[ProductName] Setup: Netzwerkabbild",
    "CA_AdminDlg_Intro": "Geben Sie den Ordner ein, in dem Setup das Netzwerkabbild von [ProductName] erstellt, und wählen Sie dann Installieren.",
    "CA_ProgressDlg_Patch": "Bitte warten Sie, während Setup [ProductName] aktualisiert.",
    "CA_ExitDlg_Patch": "[ProductName] wurde aktualisiert. Der Port des Lizenzservers ist [LICENSE_SERVER_PORT].",
    "CA_UserExitDlg_Patch": "Die Aktualisierung wurde abgebrochen, und [ProductName] bleibt unverändert.",
    "CA_FatalErrorDlg_Patch": "Die Aktualisierung von [ProductName] wurde wegen eines Fehlers beendet.",
    "CA_FatalErrorDlg_LogFile": "Die Ursache steht im Protokoll dieses Vorgangs:",
    "CA_FatalErrorDlg_LogHowTo": "Um die Ursache zu ermitteln, führen Sie Setup in einer Eingabeaufforderung mit "
                                 "Protokollierung erneut aus. Fügen Sie dazu der msiexec-Befehlszeile Folgendes "
                                 "hinzu:",
    "CA_LicenceDlg_Title": "[ProductName] Setup: Lizenzvertrag",
    "CA_LicenceDlg_Intro": "Bitte lesen Sie den Lizenzvertrag. Um [ProductName] zu installieren, müssen Sie seine "
                           "Bedingungen annehmen.",
    "CA_LicenceDlg_Accept": "Ich &akzeptiere die Bedingungen des Lizenzvertrags",
    "CA_FolderDlg_Title": "[ProductName] Setup: Zielordner",
    "CA_FolderDlg_Intro": "Setup installiert [ProductName] in den folgenden Ordner. Um einen anderen Ordner zu "
                          "verwenden, geben Sie ihn ein, oder wählen Sie Ändern.",
    "CA_FolderDlg_Refused": "Setup kann [ProductName] nicht in den folgenden Ordner installieren. Geben Sie einen "
                            "vollständigen Pfad mit Laufwerksbuchstaben oder Netzwerkfreigabe ein, ohne Zeichen, "
                            "die Windows in Pfaden nicht zulässt.",
    "CA_FolderDlg_NoSpace": "Auf einem Laufwerk fehlt der freie Speicherplatz, den [ProductName] im folgenden Ordner "
                            "benötigt. Geben Sie Speicherplatz frei, oder wählen Sie einen anderen Ordner.",
    "CA_FolderDlg_FolderLabel": "Ordner:",
    "CA_FolderDlg_SpaceLabel": "Benötigter und verfügbarer Speicherplatz:",
    "CA_ChangeFolder": "Ä&ndern…",
    "CA_BrowseDlg_Title": "[ProductName] Setup: Ordner ändern",
    "CA_BrowseDlg_LookIn": "Suchen in:",
    "CA_BrowseDlg_FolderName": "Ordner:",
    "CA_Up": "&Nach oben",
    "CA_NewFolder": "Neuer &Ordner",
    "CA_FolderInvalidDlg_Title": "[ProductName] Setup: ungültiger Ordner",
    "CA_FolderInvalidDlg_Message": "Setup kann [ProductName] nicht in diesen Ordner installieren:",
    "CA_FolderInvalidDlg_Rule": "Geben Sie einen vollständigen Pfad ein, der mit einem Laufwerksbuchstaben oder "
                                "einer Netzwerkfreigabe beginnt und keines dieser Zeichen enthält:",
    "CA_OutOfSpaceDlg_Title": "[ProductName] Setup: nicht genügend Speicherplatz",
    "CA_OutOfSpaceDlg_Message": "Auf einem Laufwerk fehlt der freie Speicherplatz, den [ProductName] benötigt; die "
                                "Liste der Laufwerke zeigt, wie viel jedes benötigt und hat. Geben Sie Speicherplatz "
                                "frei, oder wählen Sie einen anderen Ordner.",
    "CA_ReadyDlg_Folder": "[ProductName] wird in diesem Ordner installiert:",
    "CA_UIText_VolumeCostVolume": "Laufwerk",
    "CA_UIText_VolumeCostSize": "Größe",
    "CA_UIText_VolumeCostAvailable": "Verfügbar",
    "CA_UIText_VolumeCostRequired": "Benötigt",
    "CA_UIText_VolumeCostDifference": "Differenz",
    "CA_UIText_bytes": "Bytes",
    "CA_UIText_KB": "KB",
    "CA_UIText_MB": "MB",
    "CA_UIText_GB": "GB",
    "CA_UIText_NewFolder": "Ordner|Neuer Ordner",
}

FR_FR = {
    "CA_Next": "&Suivant", "CA_Back": "&Précédent", "CA_Cancel": "Annuler", "CA_OK": "OK", "CA_Install": "&Installer",
    "CA_Change": "&Modifier", "CA_ChangePort": "&Modifier le port", "CA_Repair": "&Réparer",
    "CA_Remove": "&Supprimer", "CA_Yes": "&Oui", "CA_No": "&Non", "CA_Abort": "&Abandonner", "CA_Retry": "&Réessayer",
    "CA_Ignore": "&Ignorer", "CA_Exit": "&Quitter", "CA_Finish": "&Terminer",
    "CA_PortDlg_Title": "Installation de [ProductName] : port du serveur de licences",
    "CA_PortInvalidDlg_Title": "Numéro de port non valide : [LICENSE_SERVER_PORT]",
    "CA_ReadyDlg_Title": "Prêt à installer [ProductName] avec le port [LICENSE_SERVER_PORT]",
    "CA_ChangeReadyDlg_Title": "Prêt à remplacer le port de [ProductName] par [LICENSE_SERVER_PORT]",
    "CA_MaintenanceDlg_Title": "Installation de [ProductName] : modifier, réparer ou supprimer",
    "CA_ProgressDlg_Title": "Installation de [ProductName] : en cours",
    "CA_CancelDlg_Title": "Installation de [ProductName] : annuler",
    "CA_ErrorDlg_Title": "Installation de [ProductName]",
    "CA_FilesInUse_Title": "Installation de [ProductName] : fichiers en cours d’utilisation",
    "CA_ExitDlg_Title": "Installation de [ProductName] : terminée",
    "CA_UserExitDlg_Title": "Installation de [ProductName] : annulée",
    "CA_FatalErrorDlg_Title": "Installation de [ProductName] : échec",
    "CA_PortDlg_Intro": "Entrez le port TCP sur lequel écoute le serveur de licences : un nombre entier de 0 à 65535.",
    "CA_PortDlg_PortLabel": "Port du serveur de licences :",
    "CA_PortInvalidDlg_Message": "« [LICENSE_SERVER_PORT] » n’est pas un numéro de port. Entrez un nombre entier de "
                                 "0 à 65535 (cinq chiffres au plus).",
    "CA_ReadyDlg_Message": "Le port du serveur de licences est [LICENSE_SERVER_PORT]. Choisissez Installer pour "
                           "installer [ProductName] ou Précédent pour modifier le port.",
    "CA_ChangeReadyDlg_Message": "[ProductName] utilisera le port [LICENSE_SERVER_PORT] du serveur de licences. "
                                 "Choisissez Modifier pour l’enregistrer ou Précédent pour entrer un autre port.",
    "CA_MaintenanceDlg_Intro": "[ProductName] est installé et utilise le port [LICENSE_SERVER_PORT] du serveur de "
                               "licences. Vous pouvez modifier le port, réparer l’installation ou supprimer "
                               "[ProductName].",
    "CA_CancelDlg_Message": "Voulez-vous vraiment annuler l’opération en cours sur [ProductName] ? Les modifications "
                            "déjà effectuées par le programme d’installation seront annulées.",
    "CA_FilesInUse_Intro": "Ces programmes utilisent des fichiers que le programme d’installation doit modifier. "
                           "Fermez-les et choisissez Réessayer, ou choisissez Ignorer pour continuer ; un "
                           "redémarrage peut alors être nécessaire.",
    "CA_ProgressDlg_Admin": "Veuillez patienter pendant la création d’une image réseau de [ProductName].",
    "CA_ProgressDlg_Install": "Veuillez patienter pendant l’installation de [ProductName].",
    "CA_ProgressDlg_Remove": "Veuillez patienter pendant la suppression de [ProductName].",
    "CA_ProgressDlg_Change": "Veuillez patienter pendant que le programme d’installation remplace le port du serveur "
                             "de licences de [ProductName] par [LICENSE_SERVER_PORT].",
    "CA_ProgressDlg_Repair": "Veuillez patienter pendant la réparation de [ProductName].",
    "CA_ExitDlg_Admin": "L’image réseau de [ProductName] a été créée.",
    "CA_ExitDlg_Install": "L’installation de [ProductName] est terminée. Le port du serveur de licences est "
                          "[LICENSE_SERVER_PORT].",
    "CA_ExitDlg_Remove": "[ProductName] a été supprimé de cet ordinateur.",
    "CA_ExitDlg_Change": "Le port du serveur de licences de [ProductName] est maintenant [LICENSE_SERVER_PORT].",
    "CA_ExitDlg_Repair": "[ProductName] a été réparé. Le port du serveur de licences est [LICENSE_SERVER_PORT].",
    "CA_UserExitDlg_Admin": "La création de l’image réseau de [ProductName] a été annulée.",
    "CA_UserExitDlg_Install": "L’installation a été annulée, et [ProductName] n’a pas été installé.",
    "CA_UserExitDlg_Remove": "La suppression a été annulée, et [ProductName] reste installé.",
    "CA_UserExitDlg_Change": "La modification a été annulée ; le port du serveur de licences de [ProductName] reste "
                             "[CustomActionsPortBeforeChange].",
    "CA_UserExitDlg_Repair": "L’opération a été annulée ; [ProductName] reste installé.",
    "CA_FatalErrorDlg_Admin": "La création de l’image réseau de [ProductName] s’est interrompue en raison d’une "
                              "erreur.",
    "CA_FatalErrorDlg_Install": "L’installation s’est interrompue en raison d’une erreur, et [ProductName] n’a pas "
                                "été installé.",
    "CA_FatalErrorDlg_Remove": "La suppression de [ProductName] s’est interrompue en raison d’une erreur.",
    "CA_FatalErrorDlg_Change": "La modification du port du serveur de licences de [ProductName] s’est interrompue en "
                               "raison d’une erreur.",
    "CA_FatalErrorDlg_Repair": "La réparation de [ProductName] s’est interrompue en raison d’une erreur.",
    "CA_RefuseInvalidPort": "Le port du serveur de licences « [LICENSE_SERVER_PORT] » n’est pas un numéro de port "
                            "valide : indiquez un nombre entier de 0 à 65535.",
    "CA_Action_InstallValidate": "Validation de l’installation",
    "CA_Action_InstallFiles": "Copie des nouveaux fichiers",
    "CA_Action_RemoveFiles": "Suppression des fichiers",
    "CA_Action_WriteRegistryValues": "Écriture des valeurs du Registre",
    "CA_Action_RemoveRegistryValues": "Suppression des valeurs du Registre",
    "CA_Action_CreateShortcuts": "Création des raccourcis",
    "CA_Action_RemoveShortcuts": "Suppression des raccourcis",
    "CA_Action_ProcessComponents": "Mise à jour de l’inscription des composants",
    "CA_Action_RegisterProduct": "Inscription du produit",
    "CA_Action_PublishProduct": "Publication des informations du produit",
    "CA_Action_PublishFeatures": "Publication des fonctionnalités du produit",
    "CA_Action_UnpublishFeatures": "Annulation de la publication des fonctionnalités",
    "CA_Action_RemoveExistingProducts": "Suppression de la version précédente",
    "CA_Action_ValidatePortNumber": "Vérification du port du serveur de licences",
    "CA_Action_Launch": "Exécution d’un programme d’installation",
    "CA_Action_Undo": "Annulation des modifications d’un programme d’installation",
    "CA_Action_Removal": "Exécution d’un programme de désinstallation",
    "CA_RemoveDlg_Title": "Installation de [ProductName] : supprimer",
    "CA_RemoveDlg_Message": "Voulez-vous supprimer [ProductName] de cet ordinateur, ainsi que le port du serveur de "
                            "licences enregistré ? Choisissez Supprimer pour continuer ou Précédent pour faire un "
                            "autre choix.",
    "CA_AdminDlg_Title": "Installation de [ProductName] : image réseau",
    "CA_AdminDlg_Intro": "Indiquez le dossier où le programme d’installation crée l’image réseau de [ProductName], "
                         "puis choisissez Installer.",
    "CA_ProgressDlg_Patch": "Veuillez patienter pendant la mise à jour de [ProductName].",
    "CA_ExitDlg_Patch": "[ProductName] a été mis à jour. Le port du serveur de licences est [LICENSE_SERVER_PORT].",
    "CA_UserExitDlg_Patch": "La mise à jour a été annulée ; [ProductName] reste inchangé.",
    "CA_FatalErrorDlg_Patch": "La mise à jour de [ProductName] s’est interrompue en raison d’une erreur.",
    "CA_FatalErrorDlg_LogFile": "Le journal de cette opération en indique la cause :",
    "CA_FatalErrorDlg_LogHowTo": "Pour en connaître la cause, relancez le programme d’installation avec "
                                 "journalisation depuis une invite de commandes, en ajoutant ceci à la ligne de "
                                 "commande msiexec :",
    "CA_LicenceDlg_Title": "Installation de [ProductName] : contrat de licence",
    "CA_LicenceDlg_Intro": "Veuillez lire le contrat de licence. Pour installer [ProductName], vous devez en "
                           "accepter les termes.",
    "CA_LicenceDlg_Accept": "J’&accepte les termes du contrat de licence",
    "CA_FolderDlg_Title": "Installation de [ProductName] : dossier d’installation",
    "CA_FolderDlg_Intro": "Le programme d’installation installera [ProductName] dans le dossier ci-dessous. Pour "
                          "choisir un autre dossier, entrez-le ou choisissez Modifier.",
    "CA_FolderDlg_Refused": "Le programme d’installation ne peut pas installer [ProductName] dans le dossier "
                            "ci-dessous. Entrez un chemin complet, qui commence par une lettre de lecteur ou un "
                            "partage réseau, sans caractère interdit par Windows.",
    "CA_FolderDlg_NoSpace": "Un disque n’a pas l’espace libre dont [ProductName] a besoin dans le dossier "
                            "ci-dessous. Libérez de l’espace ou choisissez un autre dossier.",
    "CA_FolderDlg_FolderLabel": "Dossier :",
    "CA_FolderDlg_SpaceLabel": "Espace disque nécessaire et disponible :",
    "CA_ChangeFolder": "&Modifier…",
    "CA_BrowseDlg_Title": "Installation de [ProductName] : modifier le dossier",
    "CA_BrowseDlg_LookIn": "Rechercher dans :",
    "CA_BrowseDlg_FolderName": "Dossier :",
    "CA_Up": "&Remonter",
    "CA_NewFolder": "&Nouveau dossier",
    "CA_FolderInvalidDlg_Title": "Installation de [ProductName] : dossier non valide",
    "CA_FolderInvalidDlg_Message": "Le programme d’installation ne peut pas installer [ProductName] dans ce dossier :",
    "CA_FolderInvalidDlg_Rule": "Entrez un chemin complet, qui commence par une lettre de lecteur ou un partage "
                                "réseau, sans aucun de ces caractères :",
    "CA_OutOfSpaceDlg_Title": "Installation de [ProductName] : espace insuffisant",
    "CA_OutOfSpaceDlg_Message": "Un disque n’a pas l’espace libre dont [ProductName] a besoin ; la liste des disques "
                                "indique l’espace nécessaire et disponible sur chacun. Libérez de l’espace ou "
                                "choisissez un autre dossier.",
    "CA_ReadyDlg_Folder": "[ProductName] sera installé dans ce dossier :",
    "CA_UIText_VolumeCostVolume": "Volume",
    "CA_UIText_VolumeCostSize": "Taille",
    "CA_UIText_VolumeCostAvailable": "Disponible",
    "CA_UIText_VolumeCostRequired": "Nécessaire",
    "CA_UIText_VolumeCostDifference": "Différence",
    "CA_UIText_bytes": "octets",
    "CA_UIText_KB": "Ko",
    "CA_UIText_MB": "Mo",
    "CA_UIText_GB": "Go",
    "CA_UIText_NewFolder": "Dossier|Nouveau dossier",
}

ES_ES = {
    "CA_Next": "&Siguiente", "CA_Back": "&Atrás", "CA_Cancel": "Cancelar", "CA_OK": "Aceptar", "CA_Install": "&Instalar",
    "CA_Change": "&Cambiar", "CA_ChangePort": "&Cambiar puerto", "CA_Repair": "&Reparar", "CA_Remove": "&Quitar",
    "CA_Yes": "&Sí", "CA_No": "&No", "CA_Abort": "&Anular", "CA_Retry": "&Reintentar", "CA_Ignore": "&Omitir",
    "CA_Exit": "&Salir", "CA_Finish": "&Finalizar",
    "CA_PortDlg_Title": "Instalación de [ProductName]: puerto del servidor de licencias",
    "CA_PortInvalidDlg_Title": "Número de puerto no válido: [LICENSE_SERVER_PORT]",
    "CA_ReadyDlg_Title": "Listo para instalar [ProductName] con el puerto [LICENSE_SERVER_PORT]",
    "CA_ChangeReadyDlg_Title": "Listo para cambiar el puerto de [ProductName] a [LICENSE_SERVER_PORT]",
    "CA_MaintenanceDlg_Title": "Instalación de [ProductName]: cambiar, reparar o quitar",
    "CA_ProgressDlg_Title": "Instalación de [ProductName]: en curso",
    "CA_CancelDlg_Title": "Instalación de [ProductName]: cancelar",
    "CA_ErrorDlg_Title": "Instalación de [ProductName]",
    "CA_FilesInUse_Title": "Instalación de [ProductName]: archivos en uso",
    "CA_ExitDlg_Title": "Instalación de [ProductName]: completada",
    "CA_UserExitDlg_Title": "Instalación de [ProductName]: cancelada",
    "CA_FatalErrorDlg_Title": "Instalación de [ProductName]: error",
    "CA_PortDlg_Intro": "Escriba el puerto TCP en el que escucha el servidor de licencias: un número entero de 0 a "
                        "65535.",
    "CA_PortDlg_PortLabel": "Puerto del servidor de licencias:",
    "CA_PortInvalidDlg_Message": "«[LICENSE_SERVER_PORT]» no es un número de puerto. Escriba un número entero de 0 a "
                                 "65535, de cinco cifras como máximo.",
    "CA_ReadyDlg_Message": "El puerto del servidor de licencias es [LICENSE_SERVER_PORT]. Elija Instalar para "
                           "instalar [ProductName] o Atrás para cambiar el puerto.",
    "CA_ChangeReadyDlg_Message": "[ProductName] usará el puerto [LICENSE_SERVER_PORT] del servidor de licencias. "
                                 "Elija Cambiar para guardarlo o Atrás para escribir otro puerto.",
    "CA_MaintenanceDlg_Intro": "[ProductName] está instalado y usa el puerto [LICENSE_SERVER_PORT] del servidor de "
                               "licencias. Puede cambiar el puerto, reparar la instalación o quitar [ProductName].",
    "CA_CancelDlg_Message": "¿Desea cancelar la operación en curso de [ProductName]? Se desharán los cambios "
                            "realizados hasta ahora por el programa de instalación.",
    "CA_FilesInUse_Intro": "Estos programas usan archivos que el programa de instalación debe cambiar. Ciérrelos y "
                           "elija Reintentar, o elija Omitir para continuar; después puede ser necesario reiniciar "
                           "el equipo.",
    "CA_ProgressDlg_Admin": "Espere mientras se crea una imagen de red de [ProductName].",
    "CA_ProgressDlg_Install": "Espere mientras se instala [ProductName].",
    "CA_ProgressDlg_Remove": "Espere mientras se quita [ProductName].",
    "CA_ProgressDlg_Change": "Espere mientras se cambia el puerto del servidor de licencias de [ProductName] a "
                             "[LICENSE_SERVER_PORT].",
    "CA_ProgressDlg_Repair": "Espere mientras se repara [ProductName].",
    "CA_ExitDlg_Admin": "Se ha creado una imagen de red de [ProductName].",
    "CA_ExitDlg_Install": "La instalación de [ProductName] ha finalizado. El puerto del servidor de licencias es "
                          "[LICENSE_SERVER_PORT].",
    "CA_ExitDlg_Remove": "[ProductName] se ha quitado de este equipo.",
    "CA_ExitDlg_Change": "El puerto del servidor de licencias de [ProductName] es ahora [LICENSE_SERVER_PORT].",
    "CA_ExitDlg_Repair": "[ProductName] se ha reparado. El puerto del servidor de licencias es [LICENSE_SERVER_PORT].",
    "CA_UserExitDlg_Admin": "Se ha cancelado la creación de la imagen de red de [ProductName].",
    "CA_UserExitDlg_Install": "Se ha cancelado la instalación, y [ProductName] no se ha instalado.",
    "CA_UserExitDlg_Remove": "Se ha cancelado la desinstalación, y [ProductName] sigue instalado.",
    "CA_UserExitDlg_Change": "Se ha cancelado el cambio, y el puerto del servidor de licencias de [ProductName] "
                             "sigue siendo [CustomActionsPortBeforeChange].",
    "CA_UserExitDlg_Repair": "Se ha cancelado la operación, y [ProductName] sigue instalado.",
    "CA_FatalErrorDlg_Admin": "La creación de la imagen de red de [ProductName] se ha interrumpido debido a un error.",
    "CA_FatalErrorDlg_Install": "La instalación se ha interrumpido debido a un error, y [ProductName] no se ha "
                                "instalado.",
    "CA_FatalErrorDlg_Remove": "La desinstalación de [ProductName] se ha interrumpido debido a un error.",
    "CA_FatalErrorDlg_Change": "El cambio del puerto del servidor de licencias de [ProductName] se ha interrumpido "
                               "debido a un error.",
    "CA_FatalErrorDlg_Repair": "La reparación de [ProductName] se ha interrumpido debido a un error.",
    "CA_RefuseInvalidPort": "El puerto del servidor de licencias «[LICENSE_SERVER_PORT]» no es un número de puerto: "
                            "indique un número entero de 0 a 65535.",
    "CA_Action_InstallValidate": "Validando la instalación",
    "CA_Action_InstallFiles": "Copiando archivos nuevos",
    "CA_Action_RemoveFiles": "Quitando archivos",
    "CA_Action_WriteRegistryValues": "Escribiendo valores del Registro",
    "CA_Action_RemoveRegistryValues": "Quitando valores del Registro",
    "CA_Action_CreateShortcuts": "Creando accesos directos",
    "CA_Action_RemoveShortcuts": "Quitando accesos directos",
    "CA_Action_ProcessComponents": "Actualizando el registro de componentes",
    "CA_Action_RegisterProduct": "Registrando el producto",
    "CA_Action_PublishProduct": "Publicando la información del producto",
    "CA_Action_PublishFeatures": "Publicando las características del producto",
    "CA_Action_UnpublishFeatures": "Anulando la publicación de las características",
    "CA_Action_RemoveExistingProducts": "Quitando la versión anterior",
    "CA_Action_ValidatePortNumber": "Comprobando el puerto del servidor de licencias",
    "CA_Action_Launch": "Ejecutando un programa de instalación",
    "CA_Action_Undo": "Deshaciendo los cambios de un programa de instalación",
    "CA_Action_Removal": "Ejecutando un programa de desinstalación",
    "CA_RemoveDlg_Title": "Instalación de [ProductName]: quitar",
    "CA_RemoveDlg_Message": "¿Desea quitar [ProductName] de este equipo, junto con el puerto del servidor de "
                            "licencias guardado? Elija Quitar para continuar o Atrás para elegir de nuevo.",
    "CA_AdminDlg_Title": "Instalación de [ProductName]: imagen de red",
    "CA_AdminDlg_Intro": "Escriba la carpeta en la que se creará la imagen de red de [ProductName] y elija Instalar.",
    "CA_ProgressDlg_Patch": "Espere mientras se actualiza [ProductName].",
    "CA_ExitDlg_Patch": "[ProductName] se ha actualizado. El puerto del servidor de licencias es [LICENSE_SERVER_PORT].",
    "CA_UserExitDlg_Patch": "Se ha cancelado la actualización, y [ProductName] sigue como estaba.",
    "CA_FatalErrorDlg_Patch": "La actualización de [ProductName] se ha interrumpido debido a un error.",
    "CA_FatalErrorDlg_LogFile": "El motivo figura en el archivo de registro de esta operación:",
    "CA_FatalErrorDlg_LogHowTo": "Para conocer el motivo, vuelva a ejecutar el programa de instalación desde un "
                                 "símbolo del sistema con un archivo de registro, añadiendo lo siguiente a la línea "
                                 "de comandos de msiexec:",
    "CA_LicenceDlg_Title": "Instalación de [ProductName]: contrato de licencia",
    "CA_LicenceDlg_Intro": "Lea el contrato de licencia. Para instalar [ProductName], debe aceptar sus términos.",
    "CA_LicenceDlg_Accept": "A&cepto los términos del contrato de licencia",
    "CA_FolderDlg_Title": "Instalación de [ProductName]: carpeta de instalación",
    "CA_FolderDlg_Intro": "El programa de instalación instalará [ProductName] en la carpeta siguiente. Para usar "
                          "otra carpeta, escríbala o elija Cambiar.",
    "CA_FolderDlg_Refused": "El programa de instalación no puede instalar [ProductName] en la carpeta siguiente. "
                            "Escriba una ruta completa, que empiece por una letra de unidad o un recurso compartido "
                            "de red, sin caracteres que Windows no admita.",
    "CA_FolderDlg_NoSpace": "Un disco no tiene el espacio libre que [ProductName] necesita en la carpeta siguiente. "
                            "Libere espacio o elija otra carpeta.",
    "CA_FolderDlg_FolderLabel": "Carpeta:",
    "CA_FolderDlg_SpaceLabel": "Espacio en disco necesario y disponible:",
    "CA_ChangeFolder": "&Cambiar…",
    "CA_BrowseDlg_Title": "Instalación de [ProductName]: cambiar la carpeta",
    "CA_BrowseDlg_LookIn": "Buscar en:",
    "CA_BrowseDlg_FolderName": "Carpeta:",
    "CA_Up": "&Subir",
    "CA_NewFolder": "&Nueva carpeta",
    "CA_FolderInvalidDlg_Title": "Instalación de [ProductName]: carpeta no válida",
    "CA_FolderInvalidDlg_Message": "El programa de instalación no puede instalar [ProductName] en esta carpeta:",
    "CA_FolderInvalidDlg_Rule": "Escriba una ruta completa, que empiece por una letra de unidad o un recurso "
                                "compartido de red, sin ninguno de estos caracteres:",
    "CA_OutOfSpaceDlg_Title": "Instalación de [ProductName]: espacio insuficiente",
    "CA_OutOfSpaceDlg_Message": "Un disco no tiene el espacio libre que necesita [ProductName]; la lista de discos "
                                "muestra el espacio necesario y disponible en cada uno. Libere espacio o elija otra "
                                "carpeta.",
    "CA_ReadyDlg_Folder": "[ProductName] se instalará en esta carpeta:",
    "CA_UIText_VolumeCostVolume": "Volumen",
    "CA_UIText_VolumeCostSize": "Tamaño",
    "CA_UIText_VolumeCostAvailable": "Disponible",
    "CA_UIText_VolumeCostRequired": "Necesario",
    "CA_UIText_VolumeCostDifference": "Diferencia",
    "CA_UIText_bytes": "bytes",
    "CA_UIText_KB": "KB",
    "CA_UIText_MB": "MB",
    "CA_UIText_GB": "GB",
    "CA_UIText_NewFolder": "Carpeta|Nueva carpeta",
}

RU_RU = {
    "CA_Next": "&Далее", "CA_Back": "&Назад", "CA_Cancel": "Отмена", "CA_OK": "ОК", "CA_Install": "&Установить",
    "CA_Change": "&Изменить", "CA_ChangePort": "&Изменить порт", "CA_Repair": "&Восстановить",
    "CA_Remove": "&Удалить", "CA_Yes": "&Да", "CA_No": "&Нет", "CA_Abort": "&Прервать", "CA_Retry": "П&овторить",
    "CA_Ignore": "Пропу&стить", "CA_Exit": "&Выход", "CA_Finish": "&Готово",
    "CA_PortDlg_Title": "Установка [ProductName]: порт сервера лицензий",
    "CA_PortInvalidDlg_Title": "Недопустимый номер порта: [LICENSE_SERVER_PORT]",
    "CA_ReadyDlg_Title": "Всё готово к установке [ProductName] с портом [LICENSE_SERVER_PORT]",
    "CA_ChangeReadyDlg_Title": "Всё готово к изменению порта [ProductName] на [LICENSE_SERVER_PORT]",
    "CA_MaintenanceDlg_Title": "Установка [ProductName]: обслуживание",
    "CA_ProgressDlg_Title": "Установка [ProductName]: выполняется",
    "CA_CancelDlg_Title": "Установка [ProductName]: отмена",
    "CA_ErrorDlg_Title": "Установка [ProductName]",
    "CA_FilesInUse_Title": "Установка [ProductName]: файлы используются",
    "CA_ExitDlg_Title": "Установка [ProductName]: завершено",
    "CA_UserExitDlg_Title": "Установка [ProductName]: отменено",
    "CA_FatalErrorDlg_Title": "Установка [ProductName]: ошибка",
    "CA_PortDlg_Intro": "Введите TCP-порт, который прослушивает сервер лицензий: целое число от 0 до 65535.",
    "CA_PortDlg_PortLabel": "Порт сервера лицензий:",
    "CA_PortInvalidDlg_Message": "«[LICENSE_SERVER_PORT]» — недопустимый номер порта. Введите целое число от 0 до "
                                 "65535 (не более пяти цифр).",
    "CA_ReadyDlg_Message": "Порт сервера лицензий: [LICENSE_SERVER_PORT]. Нажмите «Установить», чтобы установить "
                           "[ProductName], или «Назад», чтобы изменить порт.",
    "CA_ChangeReadyDlg_Message": "[ProductName] будет использовать порт сервера лицензий [LICENSE_SERVER_PORT]. "
                                 "Нажмите «Изменить», чтобы сохранить его, или «Назад», чтобы ввести другой порт.",
    "CA_MaintenanceDlg_Intro": "[ProductName] установлен, порт сервера лицензий: [LICENSE_SERVER_PORT]. Измените "
                               "порт, восстановите установку или удалите [ProductName].",
    "CA_CancelDlg_Message": "Прервать работу программы установки [ProductName]? Все уже внесённые изменения будут "
                            "отменены.",
    "CA_FilesInUse_Intro": "Эти программы используют файлы, которые программа установки должна изменить. Закройте их "
                           "и нажмите «Повторить» или нажмите «Пропустить», чтобы продолжить; в этом случае может "
                           "потребоваться перезагрузка.",
    "CA_ProgressDlg_Admin": "Подождите, программа установки создаёт сетевой образ [ProductName].",
    "CA_ProgressDlg_Install": "Подождите, программа установки устанавливает [ProductName].",
    "CA_ProgressDlg_Remove": "Подождите, программа установки удаляет [ProductName].",
    "CA_ProgressDlg_Change": "Подождите, программа установки изменяет порт сервера лицензий [ProductName] на "
                             "[LICENSE_SERVER_PORT].",
    "CA_ProgressDlg_Repair": "Подождите, программа установки восстанавливает [ProductName].",
    "CA_ExitDlg_Admin": "Программа установки создала сетевой образ [ProductName].",
    "CA_ExitDlg_Install": "Установка [ProductName] завершена. Порт сервера лицензий: [LICENSE_SERVER_PORT].",
    "CA_ExitDlg_Remove": "[ProductName] удалён с этого компьютера.",
    "CA_ExitDlg_Change": "Порт сервера лицензий [ProductName] изменён на [LICENSE_SERVER_PORT].",
    "CA_ExitDlg_Repair": "[ProductName] восстановлен. Порт сервера лицензий: [LICENSE_SERVER_PORT].",
    "CA_UserExitDlg_Admin": "Создание сетевого образа [ProductName] отменено.",
    "CA_UserExitDlg_Install": "Установка отменена, [ProductName] не установлен.",
    "CA_UserExitDlg_Remove": "Удаление отменено, [ProductName] остаётся установленным.",
    "CA_UserExitDlg_Change": "Изменение отменено, порт сервера лицензий [ProductName] остаётся прежним: "
                             "[CustomActionsPortBeforeChange].",
    "CA_UserExitDlg_Repair": "Операция отменена, [ProductName] остаётся установленным.",
    "CA_FatalErrorDlg_Admin": "Создание сетевого образа [ProductName] прервано из-за ошибки.",
    "CA_FatalErrorDlg_Install": "Установка прервана из-за ошибки, [ProductName] не установлен.",
    "CA_FatalErrorDlg_Remove": "Удаление [ProductName] прервано из-за ошибки.",
    "CA_FatalErrorDlg_Change": "Изменение порта сервера лицензий [ProductName] прервано из-за ошибки.",
    "CA_FatalErrorDlg_Repair": "Восстановление [ProductName] прервано из-за ошибки.",
    "CA_RefuseInvalidPort": "Недопустимый порт сервера лицензий «[LICENSE_SERVER_PORT]»: укажите целое число от 0 до "
                            "65535.",
    "CA_Action_InstallValidate": "Проверка требований установки",
    "CA_Action_InstallFiles": "Копирование новых файлов",
    "CA_Action_RemoveFiles": "Удаление файлов",
    "CA_Action_WriteRegistryValues": "Запись значений реестра",
    "CA_Action_RemoveRegistryValues": "Удаление значений реестра",
    "CA_Action_CreateShortcuts": "Создание ярлыков",
    "CA_Action_RemoveShortcuts": "Удаление ярлыков",
    "CA_Action_ProcessComponents": "Обновление регистрации компонентов",
    "CA_Action_RegisterProduct": "Регистрация продукта",
    "CA_Action_PublishProduct": "Публикация сведений о продукте",
    "CA_Action_PublishFeatures": "Публикация компонентов продукта",
    "CA_Action_UnpublishFeatures": "Отмена публикации компонентов",
    "CA_Action_RemoveExistingProducts": "Удаление предыдущей версии",
    "CA_Action_ValidatePortNumber": "Проверка порта сервера лицензий",
    "CA_Action_Launch": "Выполнение программы установки",
    "CA_Action_Undo": "Откат изменений программы установки",
    "CA_Action_Removal": "Выполнение программы удаления",
    "CA_RemoveDlg_Title": "Установка [ProductName]: удаление",
    "CA_RemoveDlg_Message": "Удалить [ProductName] с этого компьютера вместе с сохранённым портом сервера лицензий? Нажмите «Удалить», чтобы продолжить, или «Назад», чтобы выбрать снова.",
    "CA_AdminDlg_Title": "Установка [ProductName]: сетевой образ",
    "CA_AdminDlg_Intro": "Укажите папку, в которой программа установки создаст сетевой образ [ProductName], и нажмите «Установить».",
    "CA_ProgressDlg_Patch": "Подождите, программа установки обновляет [ProductName].",
    "CA_ExitDlg_Patch": "[ProductName] обновлён. Порт сервера лицензий: [LICENSE_SERVER_PORT].",
    "CA_UserExitDlg_Patch": "Обновление отменено, [ProductName] остаётся прежним.",
    "CA_FatalErrorDlg_Patch": "Обновление [ProductName] прервано из-за ошибки.",
    "CA_FatalErrorDlg_LogFile": "Причина указана в журнале этой операции:",
    "CA_FatalErrorDlg_LogHowTo": "Чтобы узнать причину, снова запустите программу установки из командной строки с "
                                 "ведением журнала, добавив к команде msiexec следующее:",
    "CA_LicenceDlg_Title": "Установка [ProductName]: лицензионное соглашение",
    "CA_LicenceDlg_Intro": "Прочитайте лицензионное соглашение. Чтобы установить [ProductName], необходимо принять "
                           "его условия.",
    "CA_LicenceDlg_Accept": "Я &принимаю условия лицензионного соглашения",
    "CA_FolderDlg_Title": "Установка [ProductName]: папка установки",
    "CA_FolderDlg_Intro": "Программа установки установит [ProductName] в указанную ниже папку. Чтобы выбрать другую "
                          "папку, введите её путь или нажмите «Изменить».",
    "CA_FolderDlg_Refused": "Программа установки не может установить [ProductName] в указанную ниже папку. Введите "
                            "полный путь, который начинается с буквы диска или сетевой папки и не содержит "
                            "недопустимых в Windows символов.",
    "CA_FolderDlg_NoSpace": "На диске недостаточно свободного места, чтобы установить [ProductName] в указанную ниже "
                            "папку. Освободите место или выберите другую папку.",
    "CA_FolderDlg_FolderLabel": "Папка:",
    "CA_FolderDlg_SpaceLabel": "Требуемое и доступное место на дисках:",
    "CA_ChangeFolder": "&Изменить…",
    "CA_BrowseDlg_Title": "Установка [ProductName]: выбор папки",
    "CA_BrowseDlg_LookIn": "Расположение:",
    "CA_BrowseDlg_FolderName": "Папка:",
    "CA_Up": "&Вверх",
    "CA_NewFolder": "&Создать папку",
    "CA_FolderInvalidDlg_Title": "Установка [ProductName]: недопустимая папка",
    "CA_FolderInvalidDlg_Message": "Программа установки не может установить [ProductName] в эту папку:",
    "CA_FolderInvalidDlg_Rule": "Введите полный путь, который начинается с буквы диска или сетевой папки и не "
                                "содержит следующих символов:",
    "CA_OutOfSpaceDlg_Title": "Установка [ProductName]: недостаточно места",
    "CA_OutOfSpaceDlg_Message": "На диске недостаточно свободного места для [ProductName]; в списке дисков указано, "
                                "сколько места нужно и сколько свободно на каждом. Освободите место или выберите "
                                "другую папку.",
    "CA_ReadyDlg_Folder": "[ProductName] будет установлен в эту папку:",
    "CA_UIText_VolumeCostVolume": "Том",
    "CA_UIText_VolumeCostSize": "Размер",
    "CA_UIText_VolumeCostAvailable": "Доступно",
    "CA_UIText_VolumeCostRequired": "Требуется",
    "CA_UIText_VolumeCostDifference": "Разница",
    "CA_UIText_bytes": "байт",
    "CA_UIText_KB": "КБ",
    "CA_UIText_MB": "МБ",
    "CA_UIText_GB": "ГБ",
    "CA_UIText_NewFolder": "Folder|Новая папка",
}

JA_JP = {
    "CA_Next": "次へ(&N)", "CA_Back": "戻る(&B)", "CA_Cancel": "キャンセル", "CA_OK": "OK",
    "CA_Install": "インストール(&I)", "CA_Change": "変更(&C)", "CA_ChangePort": "ポートの変更(&C)",
    "CA_Repair": "修復(&R)", "CA_Remove": "削除(&M)", "CA_Yes": "はい(&Y)", "CA_No": "いいえ(&N)",
    "CA_Abort": "中止(&A)", "CA_Retry": "再試行(&R)", "CA_Ignore": "無視(&I)", "CA_Exit": "終了(&X)",
    "CA_Finish": "完了(&F)",
    "CA_PortDlg_Title": "[ProductName] セットアップ: ライセンス サーバーのポート",
    "CA_PortInvalidDlg_Title": "無効なポート番号: [LICENSE_SERVER_PORT]",
    "CA_ReadyDlg_Title": "インストールの準備完了: [ProductName] (ポート [LICENSE_SERVER_PORT])",
    "CA_ChangeReadyDlg_Title": "ポート変更の準備完了: [ProductName] (ポート [LICENSE_SERVER_PORT])",
    "CA_MaintenanceDlg_Title": "[ProductName] セットアップ: 変更、修復、削除",
    "CA_ProgressDlg_Title": "[ProductName] セットアップ: 実行中",
    "CA_CancelDlg_Title": "[ProductName] セットアップ: キャンセル",
    "CA_ErrorDlg_Title": "[ProductName] セットアップ",
    "CA_FilesInUse_Title": "[ProductName] セットアップ: 使用中のファイル",
    "CA_ExitDlg_Title": "[ProductName] セットアップ: 完了",
    "CA_UserExitDlg_Title": "[ProductName] セットアップ: キャンセルされました",
    "CA_FatalErrorDlg_Title": "[ProductName] セットアップ: 失敗しました",
    "CA_PortDlg_Intro": "ライセンス サーバーが待ち受ける TCP ポートを、0 から 65535 までの整数で入力してください。",
    "CA_PortDlg_PortLabel": "ライセンス サーバーのポート:",
    "CA_PortInvalidDlg_Message": "「[LICENSE_SERVER_PORT]」はポート番号ではありません。0 から 65535 までの整数を、"
                                 "5 桁以内で入力してください。",
    "CA_ReadyDlg_Message": "ライセンス サーバーのポートは [LICENSE_SERVER_PORT] です。[ProductName] "
                           "をインストールするには「インストール」を、ポートを変更するには「戻る」を選んでください。",
    "CA_ChangeReadyDlg_Message": "[ProductName] はライセンス サーバーのポート [LICENSE_SERVER_PORT] "
                                 "を使用します。保存するには「変更」を、別のポートを入力するには「戻る」を選んでください。",
    "CA_MaintenanceDlg_Intro": "[ProductName] はライセンス サーバーのポート [LICENSE_SERVER_PORT] でインストールされて"
                               "います。ポートの変更、インストールの修復、または [ProductName] の削除を選んでください。",
    "CA_CancelDlg_Message": "[ProductName] のセットアップをキャンセルしますか? これまでに行われた変更は元に戻されます。",
    "CA_FilesInUse_Intro": "セットアップで変更する必要があるファイルを、次のプログラムが使用しています。プログラムを閉じて「再試行」を選ぶか、「無視」を選んで続行してください。「無視」を選んだ場合は、コンピューターの再起動が必要になることがあります。",
    "CA_ProgressDlg_Admin": "セットアップが [ProductName] のネットワーク イメージを作成しています。しばらくお待ちください。",
    "CA_ProgressDlg_Install": "セットアップが [ProductName] をインストールしています。しばらくお待ちください。",
    "CA_ProgressDlg_Remove": "セットアップが [ProductName] を削除しています。しばらくお待ちください。",
    "CA_ProgressDlg_Change": "セットアップが [ProductName] のライセンス サーバーのポートを [LICENSE_SERVER_PORT] に"
                             "変更しています。しばらくお待ちください。",
    "CA_ProgressDlg_Repair": "セットアップが [ProductName] を修復しています。しばらくお待ちください。",
    "CA_ExitDlg_Admin": "[ProductName] のネットワーク イメージを作成しました。",
    "CA_ExitDlg_Install": "[ProductName] のセットアップが完了しました。ライセンス サーバーのポートは "
                          "[LICENSE_SERVER_PORT] です。",
    "CA_ExitDlg_Remove": "[ProductName] をこのコンピューターから削除しました。",
    "CA_ExitDlg_Change": "[ProductName] のライセンス サーバーのポートは [LICENSE_SERVER_PORT] になりました。",
    "CA_ExitDlg_Repair": "[ProductName] を修復しました。ライセンス サーバーのポートは [LICENSE_SERVER_PORT] です。",
    "CA_UserExitDlg_Admin": "[ProductName] のネットワーク イメージの作成はキャンセルされました。",
    "CA_UserExitDlg_Install": "インストールはキャンセルされ、[ProductName] はインストールされていません。",
    "CA_UserExitDlg_Remove": "削除はキャンセルされ、[ProductName] はインストールされたままです。",
    "CA_UserExitDlg_Change": "変更はキャンセルされ、[ProductName] のライセンス サーバーのポートは [CustomActionsPortBeforeChange] のままです。",
    "CA_UserExitDlg_Repair": "セットアップはキャンセルされ、[ProductName] はインストールされたままです。",
    "CA_FatalErrorDlg_Admin": "[ProductName] のネットワーク イメージの作成はエラーのため終了しました。",
    "CA_FatalErrorDlg_Install": "インストールはエラーのため終了し、[ProductName] はインストールされていません。",
    "CA_FatalErrorDlg_Remove": "[ProductName] の削除はエラーのため終了しました。",
    "CA_FatalErrorDlg_Change": "[ProductName] のライセンス サーバーのポートの変更はエラーのため終了しました。",
    "CA_FatalErrorDlg_Repair": "[ProductName] の修復はエラーのため終了しました。",
    "CA_RefuseInvalidPort": "ライセンス サーバーのポート「[LICENSE_SERVER_PORT]」は有効なポート番号ではありません。0 から 65535 までの整数を指定してください。",
    "CA_Action_InstallValidate": "インストールを検証しています",
    "CA_Action_InstallFiles": "新しいファイルをコピーしています",
    "CA_Action_RemoveFiles": "ファイルを削除しています",
    "CA_Action_WriteRegistryValues": "レジストリ値を書き込んでいます",
    "CA_Action_RemoveRegistryValues": "レジストリ値を削除しています",
    "CA_Action_CreateShortcuts": "ショートカットを作成しています",
    "CA_Action_RemoveShortcuts": "ショートカットを削除しています",
    "CA_Action_ProcessComponents": "コンポーネントの登録を更新しています",
    "CA_Action_RegisterProduct": "製品を登録しています",
    "CA_Action_PublishProduct": "製品情報を公開しています",
    "CA_Action_PublishFeatures": "製品の機能を公開しています",
    "CA_Action_UnpublishFeatures": "機能の公開を解除しています",
    "CA_Action_RemoveExistingProducts": "以前のバージョンを削除しています",
    "CA_Action_ValidatePortNumber": "ライセンス サーバーのポートを確認しています",
    "CA_Action_Launch": "セットアップ プログラムを実行しています",
    "CA_Action_Undo": "セットアップ プログラムによる変更を元に戻しています",
    "CA_Action_Removal": "アンインストール プログラムを実行しています",
    "CA_RemoveDlg_Title": "[ProductName] セットアップ: 削除",
    "CA_RemoveDlg_Message": "[ProductName] と、保存されているライセンス サーバーのポートをこのコンピューターから削除しますか? 続けるには「削除」を、選び直すには「戻る」を選んでください。",
    "CA_AdminDlg_Title": "[ProductName] セットアップ: ネットワーク イメージ",
    "CA_AdminDlg_Intro": "[ProductName] のネットワーク イメージを作成するフォルダーを入力し、「インストール」を選んでください。",
    "CA_ProgressDlg_Patch": "セットアップが [ProductName] を更新しています。しばらくお待ちください。",
    "CA_ExitDlg_Patch": "[ProductName] を更新しました。ライセンス サーバーのポートは [LICENSE_SERVER_PORT] です。",
    "CA_UserExitDlg_Patch": "更新はキャンセルされ、[ProductName] は元のままです。",
    "CA_FatalErrorDlg_Patch": "[ProductName] の更新はエラーのため終了しました。",
    "CA_FatalErrorDlg_LogFile": "原因は、この操作の次のログに記録されています。",
    "CA_FatalErrorDlg_LogHowTo": "原因を調べるには、次のオプションを msiexec のコマンド ラインに追加し、コマンド プロンプトからログを記録しながらセットアップをもう一度実行してください。",
    "CA_LicenceDlg_Title": "[ProductName] セットアップ: 使用許諾契約書",
    "CA_LicenceDlg_Intro": "次の使用許諾契約書をお読みください。[ProductName] をインストールするには、契約書に同意する必要があります。",
    "CA_LicenceDlg_Accept": "使用許諾契約書に同意します(&A)",
    "CA_FolderDlg_Title": "[ProductName] セットアップ: インストール先フォルダー",
    "CA_FolderDlg_Intro": "[ProductName] を次のフォルダーにインストールします。別のフォルダーにインストールするには、フォルダーを入力するか「変更」を選んでください。",
    "CA_FolderDlg_Refused": "次のフォルダーには [ProductName] をインストールできません。ドライブ文字またはネットワーク共有で始まり、Windows "
                            "のパスに使用できない文字を含まない完全なパスを入力してください。",
    "CA_FolderDlg_NoSpace": "[ProductName] を次のフォルダーにインストールするための空き領域がディスクにありません。空き領域を増やすか、別のフォルダーを選んでください。",
    "CA_FolderDlg_FolderLabel": "フォルダー:",
    "CA_FolderDlg_SpaceLabel": "ディスクの必要な領域と空き領域:",
    "CA_ChangeFolder": "変更(&C)...",
    "CA_BrowseDlg_Title": "[ProductName] セットアップ: フォルダーの変更",
    "CA_BrowseDlg_LookIn": "フォルダーの場所:",
    "CA_BrowseDlg_FolderName": "フォルダー:",
    "CA_Up": "上へ(&U)",
    "CA_NewFolder": "新規フォルダー(&N)",
    "CA_FolderInvalidDlg_Title": "[ProductName] セットアップ: 無効なフォルダー",
    "CA_FolderInvalidDlg_Message": "次のフォルダーには [ProductName] をインストールできません。",
    "CA_FolderInvalidDlg_Rule": "ドライブ文字またはネットワーク共有で始まり、次の文字をどれも含まない完全なパスを入力してください。",
    "CA_OutOfSpaceDlg_Title": "[ProductName] セットアップ: ディスク領域の不足",
    "CA_OutOfSpaceDlg_Message": "[ProductName] "
                                "に必要な空き領域がディスクにありません。各ディスクに必要な領域と空き領域は、ディスクの一覧で確認できます。空き領域を増やすか、別のフォルダーを選んでください。",
    "CA_ReadyDlg_Folder": "[ProductName] のインストール先フォルダー:",
    "CA_UIText_VolumeCostVolume": "ボリューム",
    "CA_UIText_VolumeCostSize": "ディスク サイズ",
    "CA_UIText_VolumeCostAvailable": "空き領域",
    "CA_UIText_VolumeCostRequired": "必要な領域",
    "CA_UIText_VolumeCostDifference": "差分",
    "CA_UIText_bytes": "バイト",
    "CA_UIText_KB": "KB",
    "CA_UIText_MB": "MB",
    "CA_UIText_GB": "GB",
    "CA_UIText_NewFolder": "Folder|新しいフォルダー",
}

ZH_CN = {
    "CA_Next": "下一步(&N)", "CA_Back": "上一步(&B)", "CA_Cancel": "取消", "CA_OK": "确定", "CA_Install": "安装(&I)",
    "CA_Change": "更改(&C)", "CA_ChangePort": "更改端口(&C)", "CA_Repair": "修复(&R)", "CA_Remove": "删除(&M)",
    "CA_Yes": "是(&Y)", "CA_No": "否(&N)", "CA_Abort": "中止(&A)", "CA_Retry": "重试(&R)", "CA_Ignore": "忽略(&I)",
    "CA_Exit": "退出(&X)", "CA_Finish": "完成(&F)",
    "CA_PortDlg_Title": "[ProductName] 安装程序: 许可证服务器端口",
    "CA_PortInvalidDlg_Title": "无效的端口号: [LICENSE_SERVER_PORT]",
    "CA_ReadyDlg_Title": "已准备好以端口 [LICENSE_SERVER_PORT] 安装 [ProductName]",
    "CA_ChangeReadyDlg_Title": "已准备好将 [ProductName] 的端口更改为 [LICENSE_SERVER_PORT]",
    "CA_MaintenanceDlg_Title": "[ProductName] 安装程序: 更改、修复或删除",
    "CA_ProgressDlg_Title": "[ProductName] 安装程序: 进行中",
    "CA_CancelDlg_Title": "[ProductName] 安装程序: 取消",
    "CA_ErrorDlg_Title": "[ProductName] 安装程序",
    "CA_FilesInUse_Title": "[ProductName] 安装程序: 正在使用的文件",
    "CA_ExitDlg_Title": "[ProductName] 安装程序: 已完成",
    "CA_UserExitDlg_Title": "[ProductName] 安装程序: 已取消",
    "CA_FatalErrorDlg_Title": "[ProductName] 安装程序: 失败",
    "CA_PortDlg_Intro": "请输入许可证服务器侦听的 TCP 端口（0 到 65535 之间的整数）。",
    "CA_PortDlg_PortLabel": "许可证服务器端口:",
    "CA_PortInvalidDlg_Message": "“[LICENSE_SERVER_PORT]”不是端口号。请输入 0 到 65535 之间的整数，最多五位数字。",
    "CA_ReadyDlg_Message": "许可证服务器端口为 [LICENSE_SERVER_PORT]。选择“安装”以安装 [ProductName]，"
                           "或选择“上一步”以更改端口。",
    "CA_ChangeReadyDlg_Message": "[ProductName] 将使用许可证服务器端口 [LICENSE_SERVER_PORT]。选择“更改”以保存，"
                                 "或选择“上一步”以输入其他端口。",
    "CA_MaintenanceDlg_Intro": "[ProductName] 已安装，许可证服务器端口为 [LICENSE_SERVER_PORT]。您可以更改端口、"
                               "修复安装或删除 [ProductName]。",
    "CA_CancelDlg_Message": "确实要取消对 [ProductName] 的操作吗？安装程序到目前为止所做的更改将被撤消。",
    "CA_FilesInUse_Intro": "以下程序正在使用安装程序必须更改的文件。请关闭它们并选择“重试”，或选择“忽略”继续；"
                           "之后可能需要重新启动计算机。",
    "CA_ProgressDlg_Admin": "请稍候，安装程序正在创建 [ProductName] 的网络映像。",
    "CA_ProgressDlg_Install": "请稍候，安装程序正在安装 [ProductName]。",
    "CA_ProgressDlg_Remove": "请稍候，安装程序正在删除 [ProductName]。",
    "CA_ProgressDlg_Change": "请稍候，安装程序正在将 [ProductName] 的许可证服务器端口更改为 [LICENSE_SERVER_PORT]。",
    "CA_ProgressDlg_Repair": "请稍候，安装程序正在修复 [ProductName]。",
    "CA_ExitDlg_Admin": "安装程序已创建 [ProductName] 的网络映像。",
    "CA_ExitDlg_Install": "[ProductName] 安装完成。许可证服务器端口为 [LICENSE_SERVER_PORT]。",
    "CA_ExitDlg_Remove": "[ProductName] 已从此计算机删除。",
    "CA_ExitDlg_Change": "[ProductName] 的许可证服务器端口现在为 [LICENSE_SERVER_PORT]。",
    "CA_ExitDlg_Repair": "[ProductName] 已修复。许可证服务器端口为 [LICENSE_SERVER_PORT]。",
    "CA_UserExitDlg_Admin": "[ProductName] 网络映像的创建已取消。",
    "CA_UserExitDlg_Install": "安装已取消，[ProductName] 未安装。",
    "CA_UserExitDlg_Remove": "删除已取消，[ProductName] 仍保留在此计算机上。",
    "CA_UserExitDlg_Change": "更改已取消，[ProductName] 的许可证服务器端口仍为 [CustomActionsPortBeforeChange]。",
    "CA_UserExitDlg_Repair": "安装程序已取消，[ProductName] 仍保留在此计算机上。",
    "CA_FatalErrorDlg_Admin": "创建 [ProductName] 的网络映像时出错，操作已终止。",
    "CA_FatalErrorDlg_Install": "安装因错误而终止，[ProductName] 未安装。",
    "CA_FatalErrorDlg_Remove": "删除 [ProductName] 时出错，操作已终止。",
    "CA_FatalErrorDlg_Change": "更改 [ProductName] 的许可证服务器端口时出错，操作已终止。",
    "CA_FatalErrorDlg_Repair": "修复 [ProductName] 时出错，操作已终止。",
    "CA_RefuseInvalidPort": "许可证服务器端口“[LICENSE_SERVER_PORT]”无效。请指定 0 到 65535 之间的整数。",
    "CA_Action_InstallValidate": "正在验证安装",
    "CA_Action_InstallFiles": "正在复制新文件",
    "CA_Action_RemoveFiles": "正在删除文件",
    "CA_Action_WriteRegistryValues": "正在写入注册表值",
    "CA_Action_RemoveRegistryValues": "正在删除注册表值",
    "CA_Action_CreateShortcuts": "正在创建快捷方式",
    "CA_Action_RemoveShortcuts": "正在删除快捷方式",
    "CA_Action_ProcessComponents": "正在更新组件注册",
    "CA_Action_RegisterProduct": "正在注册产品",
    "CA_Action_PublishProduct": "正在发布产品信息",
    "CA_Action_PublishFeatures": "正在发布产品功能",
    "CA_Action_UnpublishFeatures": "正在取消发布功能",
    "CA_Action_RemoveExistingProducts": "正在删除早期版本",
    "CA_Action_ValidatePortNumber": "正在检查许可证服务器端口",
    "CA_Action_Launch": "正在运行安装程序",
    "CA_Action_Undo": "正在撤消安装程序的操作",
    "CA_Action_Removal": "正在运行卸载程序",
    "CA_RemoveDlg_Title": "[ProductName] 安装程序: 删除",
    "CA_RemoveDlg_Message": "要从此计算机删除 [ProductName] 及其保存的许可证服务器端口吗？选择“删除”继续，或选择“上一步”重新选择。",
    "CA_AdminDlg_Title": "[ProductName] 安装程序: 网络映像",
    "CA_AdminDlg_Intro": "请输入安装程序创建 [ProductName] 网络映像的文件夹，然后选择“安装”。",
    "CA_ProgressDlg_Patch": "请稍候，安装程序正在更新 [ProductName]。",
    "CA_ExitDlg_Patch": "[ProductName] 已更新。许可证服务器端口为 [LICENSE_SERVER_PORT]。",
    "CA_UserExitDlg_Patch": "更新已取消，[ProductName] 保持原样。",
    "CA_FatalErrorDlg_Patch": "更新 [ProductName] 时出错，操作已终止。",
    "CA_FatalErrorDlg_LogFile": "本次操作的以下日志记录了原因：",
    "CA_FatalErrorDlg_LogHowTo": "要了解原因，请在命令提示符中启用日志重新运行安装程序，在 msiexec 命令行中添加以下内容：",
    "CA_LicenceDlg_Title": "[ProductName] 安装程序: 许可协议",
    "CA_LicenceDlg_Intro": "请阅读下面的许可协议。要安装 [ProductName]，必须接受协议中的条款。",
    "CA_LicenceDlg_Accept": "我接受许可协议中的条款(&A)",
    "CA_FolderDlg_Title": "[ProductName] 安装程序: 安装文件夹",
    "CA_FolderDlg_Intro": "安装程序将把 [ProductName] 安装到下面的文件夹中。要安装到其他文件夹，请输入该文件夹或选择“更改”。",
    "CA_FolderDlg_Refused": "安装程序无法将 [ProductName] 安装到下面的文件夹中。请输入以驱动器号或网络共享开头、且不含 Windows 路径中不允许的字符的完整路径。",
    "CA_FolderDlg_NoSpace": "磁盘上的可用空间不足以将 [ProductName] 安装到下面的文件夹中。请释放一些空间，或选择其他文件夹。",
    "CA_FolderDlg_FolderLabel": "文件夹:",
    "CA_FolderDlg_SpaceLabel": "所需和可用的磁盘空间:",
    "CA_ChangeFolder": "更改(&C)...",
    "CA_BrowseDlg_Title": "[ProductName] 安装程序: 更改文件夹",
    "CA_BrowseDlg_LookIn": "查找范围:",
    "CA_BrowseDlg_FolderName": "文件夹:",
    "CA_Up": "向上(&U)",
    "CA_NewFolder": "新建文件夹(&N)",
    "CA_FolderInvalidDlg_Title": "[ProductName] 安装程序: 无效的文件夹",
    "CA_FolderInvalidDlg_Message": "安装程序无法将 [ProductName] 安装到以下文件夹：",
    "CA_FolderInvalidDlg_Rule": "请输入以驱动器号或网络共享开头、且不含以下任何字符的完整路径：",
    "CA_OutOfSpaceDlg_Title": "[ProductName] 安装程序: 磁盘空间不足",
    "CA_OutOfSpaceDlg_Message": "磁盘上的可用空间不足以安装 [ProductName]；磁盘列表中列出了每个磁盘所需和可用的空间。请释放一些空间，或选择其他文件夹。",
    "CA_ReadyDlg_Folder": "[ProductName] 将安装到以下文件夹：",
    "CA_UIText_VolumeCostVolume": "卷",
    "CA_UIText_VolumeCostSize": "磁盘大小",
    "CA_UIText_VolumeCostAvailable": "可用",
    "CA_UIText_VolumeCostRequired": "所需",
    "CA_UIText_VolumeCostDifference": "差额",
    "CA_UIText_bytes": "字节",
    "CA_UIText_KB": "KB",
    "CA_UIText_MB": "MB",
    "CA_UIText_GB": "GB",
    "CA_UIText_NewFolder": "Folder|新建文件夹",
}

CULTURES = [
    Culture("en-US", 1033, 1252, "Tahoma", 8, EN_US),
    Culture("de-DE", 1031, 1252, "Tahoma", 8, DE_DE),
    Culture("fr-FR", 1036, 1252, "Tahoma", 8, FR_FR),
    Culture("es-ES", 3082, 1252, "Tahoma", 8, ES_ES),
    Culture("ru-RU", 1049, 1251, "Tahoma", 8, RU_RU),
    Culture("ja-JP", 1041, 932, "MS UI Gothic", 9, JA_JP),
    Culture("zh-CN", 2052, 936, "SimSun", 9, ZH_CN),
]

# The culture that every other one is checked against: the same ids, the same properties in each text.
REFERENCE = "en-US"


def named(name, tables=None):
    """The culture called `name` in `tables` (the kit's own by default), or None."""
    return next((culture for culture in (CULTURES if tables is None else tables) if culture.name == name), None)
