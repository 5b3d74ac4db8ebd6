import { createApp } from 'vue'
import App from './App.vue'
import { installPage } from './page'
import './styles/main.css'

document.addEventListener('DOMContentLoaded', () => {
  document.addEventListener('contextmenu', (event) => event.preventDefault())
})

installPage(createApp(App)).mount('#app')
