export default {
  components: {
    footer: 'Managed by your IT Administrators',
    applicationTransparencyAccordion: {
      title: 'Software Updates',
    },
    restartInstructions: {
      instruction: 'Before you restart:',
      steps: ['Keep the computer plugged in', 'Ensure the computer is unlocked', 'Save your work'],
    },
    connectionInstructions: {
      instruction: 'Keep in mind:',
      steps: ['Make sure you are connected to the internet.'],
    },
  },
  views: {
    noUpdates: {
      title: 'No Action Required',
      status: 'Your computer is currently up to date.',
    },
    installStarted: {
      title: 'Installing Updates',
      description:
        'Your computer is preparing to install updates. Other scheduled updates may also be applied at this time.',
      restartNote: 'No restart is required at this time.',
      status: 'Preparing to install updates',
    },
    installUpdates: {
      title: 'Updates Required',
      description: 'An update is available and will install while you work.',
      applicationsNote: 'Some applications might close as other scheduled updates are applied.',
      restartNote: 'No restart is required at this time.',
      installBy: 'Your computer must update by',
      installButton: 'Install Updates',
    },
    restartInitiated: {
      title: 'Preparing for Restart',
      description: 'The system must restart for updates to complete.',
      status: 'Your computer is preparing to restart',
    },
    restartRequired: {
      title: 'Restart Required',
      description: 'A software update requires a system restart.',
      restartBy: 'Your computer must restart by',
      restartButton: 'Restart Now',
    },
    somethingFailed: {
      title: 'Issue Detected',
      description: "Something went wrong. We're retrying automatically, no action needed.",
    },
  },
}
